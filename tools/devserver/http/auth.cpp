#include "http/auth.hpp"

#include "http/http_util.hpp"
#include "state/scenario.hpp"
#include "server_clock.hpp"
#include "state/store.hpp"

namespace quorvel::devserver {

void send_suspended(Response& res) {
  send_error(res, 403, "ACCOUNT_SUSPENDED",
             "This account is suspended. Ask your organisation's admin to reactivate it.");
}

std::optional<Caller> authenticate(Context& ctx, const Request& req,
                                   Response& res, SuspendedCallers suspended) {
  const std::string token = bearer_token(req);
  if (token.empty()) {
    send_error(res, 401, "UNAUTHORIZED", "Sign in to use this endpoint.");
    return std::nullopt;
  }
  struct Found {
    TokenCheck check;
    std::optional<User> user;
  };
  auto found = ctx.store.with([&](db::Connection& conn) -> db::StoreResult<Found> {
    auto check = check_access_token(conn, token, now_ms());
    if (!check) return Err{std::move(check).error()};
    Found f{*check, std::nullopt};
    if (f.check.state == TokenState::Valid) {
      auto user = find_user_by_id(conn, f.check.user_id);
      if (!user) return Err{std::move(user).error()};
      f.user = *user;
    }
    return f;
  });
  if (!found) {
    send_store_error(res, found.error());
    return std::nullopt;
  }
  switch (found->check.state) {
    case TokenState::Expired:
      send_error(res, 401, "TOKEN_EXPIRED", "The access token has expired.");
      return std::nullopt;
    case TokenState::Revoked:
      send_error(res, 401, "SESSION_REVOKED", "This session has been signed out.");
      return std::nullopt;
    case TokenState::Unknown:
      send_error(res, 401, "INVALID_TOKEN", "The access token is not valid.");
      return std::nullopt;
    case TokenState::Valid:
      break;
  }
  if (!found->user) {
    send_error(res, 401, "INVALID_TOKEN", "The access token is not valid.");
    return std::nullopt;
  }
  const bool is_suspended = ctx.scenario.get().suspended;
  if (is_suspended && suspended == SuspendedCallers::Refuse) {
    send_suspended(res);
    return std::nullopt;
  }
  return Caller{found->check, std::move(*found->user), is_suspended};
}

}  // namespace quorvel::devserver
