#include "state/accounts.hpp"

#include "util/uuid.hpp"

namespace quorvel::devserver {
namespace {

constexpr const char* kSelectUser =
    "SELECT u.id, u.organization_id, o.name, u.name, u.email, u.role, u.timezone, "
    "u.password_salt, u.password_hash, u.password_iterations "
    "FROM users u JOIN organizations o ON o.id = u.organization_id ";

User user_from_row(const db::Row& r) {
  User u;
  u.id = r.text_at(0).value_or("");
  u.organization_id = r.text_at(1).value_or("");
  u.organization_name = r.text_at(2).value_or("");
  u.name = r.text_at(3).value_or("");
  u.email = r.text_at(4).value_or("");
  u.role = r.text_at(5).value_or("");
  u.timezone = r.text_at(6).value_or("");
  u.password.salt = r.text_at(7).value_or("");
  u.password.hash = r.text_at(8).value_or("");
  u.password.iterations = static_cast<int>(r.int64_at(9));
  return u;
}

db::StoreResult<std::optional<User>> find_one(db::Connection& conn, const std::string& where,
                                              const std::string& value) {
  auto row = conn.query_row(std::string(kSelectUser) + where, value);
  if (!row) return Err{std::move(row).error()};
  if (!*row) return std::optional<User>{};
  return std::optional<User>{user_from_row(**row)};
}

}  // namespace

db::StoreResult<std::optional<User>> find_user_by_email(db::Connection& conn,
                                                        const std::string& email) {
  return find_one(conn, "WHERE u.email = ?1", email);
}

db::StoreResult<std::optional<User>> find_user_by_id(db::Connection& conn, const std::string& id) {
  return find_one(conn, "WHERE u.id = ?1", id);
}

db::StoreResult<std::optional<User>> check_credentials(db::Connection& conn,
                                                       const std::string& email,
                                                       const std::string& password) {
  auto user = find_user_by_email(conn, email);
  if (!user) return user;
  if (!*user || !verify_password(password, (*user)->password)) return std::optional<User>{};
  return user;
}

db::StoreResult<User> create_user(db::Connection& conn, const NewUser& n) {
  const PasswordHash pw = hash_password(n.password);
  const std::string id = util::new_uuid_v4();
  auto done = conn.execute(
      "INSERT INTO users (id, organization_id, name, email, role, timezone, password_salt, "
      "password_hash, password_iterations) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
      id, n.organization_id, n.name, n.email, n.role, n.timezone, pw.salt, pw.hash, pw.iterations);
  if (!done) return Err{std::move(done).error()};
  auto members = conn.execute(
      "INSERT OR IGNORE INTO project_members (project_id, user_id) "
      "SELECT id, ?2 FROM projects WHERE organization_id = ?1",
      n.organization_id, id);
  if (!members) return Err{std::move(members).error()};
  auto user = find_user_by_id(conn, id);
  if (!user) return Err{std::move(user).error()};
  if (!*user) return Err{db::StoreError{"user vanished after insert"}};
  return std::move(**user);
}

db::StoreResult<Unit> set_password(db::Connection& conn, const std::string& user_id,
                                   const std::string& password) {
  const PasswordHash pw = hash_password(password);
  auto done = conn.execute(
      "UPDATE users SET password_salt = ?2, password_hash = ?3, password_iterations = ?4 "
      "WHERE id = ?1",
      user_id, pw.salt, pw.hash, pw.iterations);
  if (!done) return Err{std::move(done).error()};
  return ok_unit;
}

Json auth_user_json(const User& u, bool suspended) {
  Json j;
  j["id"] = u.id;
  j["organizationId"] = u.organization_id;
  j["organizationName"] = u.organization_name;
  j["name"] = u.name;
  j["email"] = u.email;
  j["role"] = u.role;
  j["status"] = suspended ? "SUSPENDED" : "ACTIVE";
  j["timezone"] = u.timezone;
  return j;
}

}  // namespace quorvel::devserver
