#include "engine/state/session.hpp"

namespace quorvel::engine {

Json to_json(const AuthUser& u) {
  return Json{{"id", u.id},       {"organizationId", u.organization_id},
              {"organizationName", u.organization_name},
              {"name", u.name},   {"email", u.email},
              {"role", u.role},   {"status", u.status},
              {"timezone", u.timezone}};
}

Json to_json(const Session& s) {
  Json j = Json::object();
  j["apiBase"] = s.api_base;
  j["token"] = s.token;
  j["expiresAt"] = s.expires_at;
  j["user"] = to_json(s.user);
  j["deviceRowId"] = s.device_row_id ? Json(*s.device_row_id) : Json(nullptr);
  return j;
}

namespace {

Result<std::string, std::string> required_string(const Json& j, const char* name) {
  const auto it = j.find(name);
  if (it == j.end() || !it->is_string()) return Err{std::string("missing field `") + name + "`"};
  return it->get<std::string>();
}

}  // namespace

Result<AuthUser, std::string> parse_auth_user(const Json& j) {
  if (!j.is_object()) return Err{std::string("user: expected an object")};
  AuthUser u;
  std::string* fields[] = {&u.id, &u.organization_id, &u.organization_name, &u.name,
                           &u.email, &u.role, &u.status, &u.timezone};
  const char* names[] = {"id", "organizationId", "organizationName", "name", "email", "role", "status", "timezone"};
  for (std::size_t i = 0; i < 8; ++i) {
    auto v = required_string(j, names[i]);
    if (!v) return Err{"user: " + v.error()};
    *fields[i] = std::move(v).value();
  }
  return u;
}

Result<Session, std::string> parse_session(const Json& j) {
  if (!j.is_object()) return Err{std::string("expected an object")};
  Session s;
  for (auto [field, name] : {std::pair{&s.api_base, "apiBase"}, {&s.token, "token"}, {&s.expires_at, "expiresAt"}}) {
    auto v = required_string(j, name);
    if (!v) return Err{v.error()};
    *field = std::move(v).value();
  }
  const auto user = j.find("user");
  if (user == j.end()) return Err{std::string("missing field `user`")};
  auto u = parse_auth_user(*user);
  if (!u) return Err{u.error()};
  s.user = std::move(u).value();
  const auto device = j.find("deviceRowId");
  if (device != j.end() && !device->is_null()) {
    if (!device->is_string()) return Err{std::string("deviceRowId: expected a string")};
    s.device_row_id = device->get<std::string>();
  }
  return s;
}

}  // namespace quorvel::engine
