#include "engine/account/account_records.hpp"

#include "engine/engine.hpp"
#include "util/json_fields.hpp"

namespace quorvel::engine {
namespace {

Result<AuthUser, std::string> user_member(const Json& j) {
  if (!j.is_object() || !j.contains("user")) return Err{std::string("missing field `user`")};
  return parse_auth_user(j["user"]);
}

// Only the row id is used; the other members are checked as the record defines them.
Result<std::string, std::string> device_row_id(const Json& j) {
  if (!j.is_object() || !j.contains("device")) return Err{std::string("missing field `device`")};
  const Json& d = j["device"];
  if (!d.is_object()) return Err{"device: " + util::fields::invalid_type(d, "an object")};
  for (const char* name : {"userId", "deviceId"}) {
    if (auto v = util::fields::required_string(d, name); !v) return Err{"device: " + v.error()};
  }
  for (const char* name : {"name", "platform", "agentVersion"}) {
    if (auto v = util::fields::optional_string(d, name); !v) return Err{"device: " + v.error()};
  }
  auto id = util::fields::required_string(d, "id");
  if (!id) return Err{"device: " + id.error()};
  return std::move(id).value();
}

}  // namespace

Result<AuthResponse, std::string> parse_auth_response(const Json& j) {
  if (!j.is_object()) return Err{util::fields::invalid_type(j, "an object")};
  auto token = util::fields::required_string(j, "token");
  if (!token) return Err{token.error()};
  auto expires = util::fields::required_string(j, "expiresAt");
  if (!expires) return Err{expires.error()};
  auto user = user_member(j);
  if (!user) return Err{user.error()};
  return AuthResponse{std::move(token).value(), std::move(expires).value(), std::move(user).value()};
}

Result<DeviceTokenResponse, std::string> parse_device_token_response(const Json& j) {
  if (!j.is_object()) return Err{util::fields::invalid_type(j, "an object")};
  DeviceTokenResponse r;
  const std::pair<std::string*, const char*> texts[] = {
      {&r.access_token, "accessToken"},
      {&r.access_token_expires_at, "accessTokenExpiresAt"},
      {&r.refresh_token, "refreshToken"},
      {&r.refresh_token_expires_at, "refreshTokenExpiresAt"}};
  for (const auto& [field, name] : texts) {
    auto v = util::fields::required_string(j, name);
    if (!v) return Err{v.error()};
    *field = std::move(v).value();
  }
  auto user = user_member(j);
  if (!user) return Err{user.error()};
  r.user = std::move(user).value();
  auto device = device_row_id(j);
  if (!device) return Err{device.error()};
  r.device_row_id = std::move(device).value();
  return r;
}

Result<AuthUser, std::string> parse_me_response(const Json& j) {
  if (!j.is_object()) return Err{util::fields::invalid_type(j, "an object")};
  return user_member(j);
}

Json device_registration(const Engine& engine) {
  Json j = Json::object();
  j["deviceId"] = engine.device_id();
  j["deviceName"] = engine.host().device_name();
  j["platform"] = kPlatform;
  j["agentVersion"] = kAgentVersion;
  return j;
}

}  // namespace quorvel::engine
