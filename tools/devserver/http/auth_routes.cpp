#include "http_exchange.hpp"

#include "http/auth.hpp"
#include "http/body_reader.hpp"
#include "state/devices.hpp"
#include "http/http_util.hpp"
#include "http/registration_body.hpp"
#include "http/routes.hpp"
#include "state/scenario.hpp"
#include "server_clock.hpp"
#include "server_log.hpp"
#include "state/store.hpp"

namespace quorvel::devserver {
namespace {

void login(Context& ctx, const Request& req, Response& res) {
  auto json = read_json_object(req, res);
  if (!json) return;
  BodyReader body(*json);
  const std::string email = body.text("email");
  const std::string password = body.text("password");
  if (!body.ok()) return body.send(res);

  const Scenario scenario = ctx.scenario.get();
  struct Outcome {
    std::optional<User> user;
    IssuedTokens tokens;
  };
  auto outcome = ctx.store.with([&](db::Connection& conn) -> db::StoreResult<Outcome> {
    auto user = check_credentials(conn, email, password);
    if (!user) return Err{std::move(user).error()};
    Outcome o{*user, {}};
    if (!o.user || scenario.suspended) return o;
    auto tokens = open_password_session(conn, o.user->id, scenario.lifetimes, now_ms());
    if (!tokens) return Err{std::move(tokens).error()};
    o.tokens = *tokens;
    return o;
  });
  if (!outcome) return send_store_error(res, outcome.error());
  if (!outcome->user) {
    log::info(logger(), "sign-in refused for {}", email);
    return send_error(res, 401, "INVALID_CREDENTIALS",
                      "The e-mail address or the password is not correct.");
  }
  if (scenario.suspended) return send_suspended(res);
  Json out;
  out["token"] = outcome->tokens.access_token;
  out["expiresAt"] = rfc3339(outcome->tokens.access_expires_ms);
  out["user"] = auth_user_json(*outcome->user, false);
  send_json(res, 200, out);
}

void register_device(Context& ctx, const Request& req, Response& res) {
  const Scenario scenario = ctx.scenario.get();
  // A server without device sessions does not know the endpoint at all.
  if (!scenario.device_sessions) {
    return send_error(res, 404, "NOT_FOUND", "There is no such endpoint.");
  }
  auto caller = authenticate(ctx, req, res);
  if (!caller) return;
  auto json = read_json_object(req, res);
  if (!json) return;
  BodyReader body(*json);
  const DeviceRegistration reg = read_registration(body);
  if (!body.ok()) return body.send(res);
  auto out = ctx.store.with([&](db::Connection& conn) {
    return issue_device_session(conn, caller->user, false, reg, scenario.lifetimes, now_ms());
  });
  if (!out) return send_store_error(res, out.error());
  log::info(logger(), "device {} registered for {}", reg.device_name, caller->user.email);
  send_json(res, 200, *out);
}

void refresh(Context& ctx, const Request& req, Response& res) {
  auto json = read_json_object(req, res);
  if (!json) return;
  BodyReader body(*json);
  const std::string refresh_token = body.text("refreshToken");
  if (!body.ok()) return body.send(res);

  const Scenario scenario = ctx.scenario.get();
  if (scenario.suspended) return send_suspended(res);
  auto rotated = ctx.store.with([&](db::Connection& conn) {
    return rotate_refresh_token(conn, refresh_token, scenario.lifetimes, now_ms());
  });
  if (!rotated) return send_store_error(res, rotated.error());
  if (!*rotated) {
    return send_error(res, 401, "INVALID_REFRESH_TOKEN",
                      "The refresh token is not valid any more. Sign in again.");
  }
  const IssuedTokens& t = (*rotated)->tokens;
  Json out;
  out["accessToken"] = t.access_token;
  out["accessTokenExpiresAt"] = rfc3339(t.access_expires_ms);
  out["refreshToken"] = t.refresh_token;
  send_json(res, 200, out);
}

void logout(Context& ctx, const Request& req, Response& res) {
  auto caller = authenticate(ctx, req, res, SuspendedCallers::Allow);
  if (!caller) return;
  auto done = ctx.store.with(
      [&](db::Connection& conn) { return revoke_session(conn, caller->token.session_id); });
  if (!done) return send_store_error(res, done.error());
  res.set_status(204);
}

void me(Context& ctx, const Request& req, Response& res) {
  auto caller = authenticate(ctx, req, res, SuspendedCallers::Allow);
  if (!caller) return;
  Json out;
  out["user"] = auth_user_json(caller->user, caller->suspended);
  send_json(res, 200, out);
}

}  // namespace

void add_auth_routes(Router& router, Context& ctx) {
  router.post("/api/v1/auth/login", [&ctx](const auto& req, auto& res) { login(ctx, req, res); });
  router.post("/api/v1/agent/devices/register",
              [&ctx](const auto& req, auto& res) { register_device(ctx, req, res); });
  router.post("/api/v1/auth/session/refresh",
              [&ctx](const auto& req, auto& res) { refresh(ctx, req, res); });
  router.post("/api/v1/auth/session/logout",
              [&ctx](const auto& req, auto& res) { logout(ctx, req, res); });
  router.get("/api/v1/auth/me", [&ctx](const auto& req, auto& res) { me(ctx, req, res); });
}

}  // namespace quorvel::devserver
