#include "engine/session.hpp"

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

}  // namespace quorvel::engine
