#pragma once
// Organisations and employees: lookup, creation and the `AuthUser` record.
#include <optional>
#include <string>

#include "db/connection.hpp"
#include "state/password.hpp"
#include "util/json.hpp"

namespace quorvel::devserver {

struct User {
  std::string id;
  std::string organization_id;
  std::string organization_name;
  std::string name;
  std::string email;
  std::string role;
  std::string timezone;
  PasswordHash password;
};

db::StoreResult<std::optional<User>> find_user_by_email(db::Connection& conn,
                                                        const std::string& email);
db::StoreResult<std::optional<User>> find_user_by_id(db::Connection& conn, const std::string& id);

// The e-mail and password pair, or nullopt when either is wrong.
db::StoreResult<std::optional<User>> check_credentials(db::Connection& conn,
                                                       const std::string& email,
                                                       const std::string& password);

struct NewUser {
  std::string organization_id;
  std::string name;
  std::string email;
  std::string password;
  std::string role = "EMPLOYEE";
  std::string timezone = "UTC";
};
// Creates the employee and makes them a member of every project of the organisation.
db::StoreResult<User> create_user(db::Connection& conn, const NewUser& user);

db::StoreResult<Unit> set_password(db::Connection& conn, const std::string& user_id,
                                   const std::string& password);

// `AuthUser`: the eight members in their wire order.
Json auth_user_json(const User& user, bool suspended);

}  // namespace quorvel::devserver
