#pragma once
// The sign-in records exchanged with the server: what the agent sends to
// register itself, and the answers of login, registration and "/auth/me".
#include <string>

#include "engine/state/session.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace quorvel::engine {

class Engine;

struct AuthResponse {
  std::string token;
  std::string expires_at;
  AuthUser user;
};

// Registration and the browser sign-in's token poll answer with the same record.
struct DeviceTokenResponse {
  std::string access_token;
  std::string access_token_expires_at;
  std::string refresh_token;
  std::string refresh_token_expires_at;
  AuthUser user;
  std::string device_row_id;  // the `id` of its `device`
};

Result<AuthResponse, std::string> parse_auth_response(const Json& j);
Result<DeviceTokenResponse, std::string> parse_device_token_response(const Json& j);
// The `user` of a MeResponse.
Result<AuthUser, std::string> parse_me_response(const Json& j);

// The DeviceRegistration body. `osVersion` is never sent: this agent has none.
Json device_registration(const Engine& engine);

}  // namespace quorvel::engine
