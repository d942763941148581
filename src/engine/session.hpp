#pragma once
#include <optional>
#include <string>

#include "util/json.hpp"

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

}  // namespace quorvel::engine
