#pragma once
#include <optional>
#include <string>

#include "util/json.hpp"
#include "util/result.hpp"

namespace quorvel::engine {

// The signed-in employee, as the server describes them.
struct AuthUser {
  std::string id;
  std::string organization_id;
  std::string organization_name;
  std::string name;
  std::string email;
  std::string role;
  std::string status;
  std::string timezone;

  bool operator==(const AuthUser&) const = default;
};

struct Session {
  std::string api_base;  // normalised, no trailing "/"
  std::string token;
  std::string expires_at;  // as the server sent it
  AuthUser user;
  std::optional<std::string> device_row_id;  // absent for a password session

  bool operator==(const Session&) const = default;
};

Json to_json(const AuthUser& user);
Json to_json(const Session& session);

// Readers for what the server sends and what we stored: every required member
// must be present with its type; the error says which is not.
Result<AuthUser, std::string> parse_auth_user(const Json& j);
Result<Session, std::string> parse_session(const Json& j);

}  // namespace quorvel::engine
