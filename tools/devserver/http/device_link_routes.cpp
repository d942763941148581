#include "http_exchange.hpp"

#include "state/accounts.hpp"
#include "http/auth.hpp"
#include "http/body_reader.hpp"
#include "state/device_codes.hpp"
#include "http/http_util.hpp"
#include "http/registration_body.hpp"
#include "http/routes.hpp"
#include "state/scenario.hpp"
#include "server_clock.hpp"
#include "server_log.hpp"
#include "state/store.hpp"

namespace quorvel::devserver {
namespace {

void authorize(Context& ctx, const Request& req, Response& res) {
  const Scenario scenario = ctx.scenario.get();
  if (!scenario.browser_sign_in) {
    return send_error(res, 404, "NOT_FOUND", "There is no such endpoint.");
  }
  auto json = read_json_object(req, res);
  if (!json) return;
  BodyReader body(*json);
  const DeviceRegistration reg = read_registration(body);
  if (!body.ok()) return body.send(res);

  auto code = ctx.store.with([&](db::Connection& conn) {
    return create_device_code(conn, reg, scenario.device_code_expires_in,
                              scenario.device_code_interval, now_ms());
  });
  if (!code) return send_store_error(res, code.error());
  const std::string page = ctx.base_url + "/device";
  Json out;
  out["deviceCode"] = code->device_code;
  out["userCode"] = code->user_code;
  out["verificationUri"] = page;
  out["verificationUriComplete"] = page + "?user_code=" + code->user_code;
  out["expiresIn"] = scenario.device_code_expires_in;
  out["interval"] = scenario.device_code_interval;
  log::info(logger(), "browser sign-in started for {} with code {}", reg.device_name, code->user_code);
  send_json(res, 200, out);
}

void token(Context& ctx, const Request& req, Response& res) {
  const Scenario scenario = ctx.scenario.get();
  if (!scenario.browser_sign_in) {
    return send_error(res, 404, "NOT_FOUND", "There is no such endpoint.");
  }
  auto json = read_json_object(req, res);
  if (!json) return;
  BodyReader body(*json);
  const std::string device_code = body.text("deviceCode");
  if (!body.ok()) return body.send(res);

  struct Outcome {
    PollResult poll;
    std::optional<Json> tokens;
  };
  auto outcome = ctx.store.with([&](db::Connection& conn) -> db::StoreResult<Outcome> {
    const std::int64_t now = now_ms();
    auto poll = poll_device_code(conn, device_code, now);
    if (!poll) return Err{std::move(poll).error()};
    Outcome o{*poll, std::nullopt};
    if (o.poll.state == PollState::Approved && !scenario.suspended) {
      auto user = find_user_by_id(conn, o.poll.user_id);
      if (!user) return Err{std::move(user).error()};
      if (*user) {
        auto issued =
            issue_device_session(conn, **user, false, o.poll.registration, scenario.lifetimes, now);
        if (!issued) return Err{std::move(issued).error()};
        o.tokens = *issued;
      }
    }
    return o;
  });
  if (!outcome) return send_store_error(res, outcome.error());

  switch (outcome->poll.state) {
    case PollState::Unknown:
      return send_error(res, 400, "INVALID_DEVICE_CODE", "This device code is not known.");
    case PollState::Pending:
      return send_error(res, 428, "AUTHORIZATION_PENDING",
                        "The code has not been confirmed in the browser yet.");
    case PollState::SlowDown:
      return send_error(res, 429, "SLOW_DOWN", "Polling too often; wait longer between requests.",
                        Json{{"interval", outcome->poll.interval_s}});
    case PollState::Denied:
      return send_error(res, 403, "ACCESS_DENIED", "The sign-in was declined in the browser.");
    case PollState::Expired:
      return send_error(res, 410, "EXPIRED_TOKEN", "The code has expired.");
    case PollState::Used:
      return send_error(res, 410, "CODE_ALREADY_USED", "This code has already been used.");
    case PollState::Approved:
      break;
  }
  if (scenario.suspended) return send_suspended(res);
  if (!outcome->tokens) {
    return send_error(res, 403, "ACCESS_DENIED", "The employee who approved no longer exists.");
  }
  send_json(res, 200, *outcome->tokens);
}

}  // namespace

void add_device_link_routes(Router& router, Context& ctx) {
  router.post("/api/v1/agent/devices/authorize",
              [&ctx](const auto& req, auto& res) { authorize(ctx, req, res); });
  router.post("/api/v1/agent/devices/token",
              [&ctx](const auto& req, auto& res) { token(ctx, req, res); });
}

}  // namespace quorvel::devserver
