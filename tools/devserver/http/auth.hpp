#pragma once
// Bearer authentication of API requests.
#include <optional>

#include "state/accounts.hpp"
#include "http/context.hpp"
#include "state/sessions.hpp"

#include "http_exchange.hpp"

namespace quorvel::devserver {

struct Caller {
  TokenCheck token;
  User user;
  bool suspended = false;
};

enum class SuspendedCallers { Refuse, Allow };

// The signed-in employee behind the request's bearer token. Otherwise the
// 401 (no token, unknown, revoked, "TOKEN_EXPIRED") or the 403 for a
// suspended account has been answered, and the result is nullopt.
std::optional<Caller> authenticate(Context& ctx, const Request& req,
                                   Response& res,
                                   SuspendedCallers suspended = SuspendedCallers::Refuse);

// The 403 a suspended account gets; its message contains "suspended".
void send_suspended(Response& res);

}  // namespace quorvel::devserver
