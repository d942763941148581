#include "engine/sign_in/device_link_records.hpp"

#include "util/json_fields.hpp"

namespace quorvel::engine {

const char* to_string(DeviceLinkStatus s) {
  switch (s) {
    case DeviceLinkStatus::Pending: return "PENDING";
    case DeviceLinkStatus::Denied: return "DENIED";
    case DeviceLinkStatus::Expired: return "EXPIRED";
    case DeviceLinkStatus::Failed: return "FAILED";
  }
  return "FAILED";
}

Result<DeviceAuthorizeResponse, std::string> parse_device_authorize_response(const Json& j) {
  if (!j.is_object()) return Err{util::fields::invalid_type(j, "an object")};
  DeviceAuthorizeResponse r;
  const std::pair<std::string*, const char*> texts[] = {{&r.device_code, "deviceCode"},
                                                        {&r.user_code, "userCode"},
                                                        {&r.verification_uri, "verificationUri"},
                                                        {&r.verification_uri_complete, "verificationUriComplete"}};
  for (const auto& [field, name] : texts) {
    auto v = util::fields::required_string(j, name);
    if (!v) return Err{v.error()};
    *field = std::move(v).value();
  }
  auto expires = util::fields::required_int64(j, "expiresIn");
  if (!expires) return Err{expires.error()};
  auto interval = util::fields::required_int64(j, "interval");
  if (!interval) return Err{interval.error()};
  r.expires_in = *expires;
  r.interval = *interval;
  return r;
}

PollOutcome classify_poll(const Result<DeviceTokenResponse, api::ApiError>& answer) {
  using Kind = PollOutcome::Kind;
  if (answer) return {Kind::Approved, *answer, {}};
  const api::ApiError& e = answer.error();
  switch (e.kind) {
    case api::ApiError::Kind::Network:
      return {Kind::Pending, std::nullopt, {}};
    case api::ApiError::Kind::Server:
      break;
    default:
      return {Kind::Failed, std::nullopt, e.text()};
  }
  switch (e.status) {
    case 428: return {Kind::Pending, std::nullopt, {}};
    case 429: return {Kind::SlowDown, std::nullopt, {}};
    case 403: return {Kind::Denied, std::nullopt, {}};
    case 400:
    case 404:
    case 410: return {Kind::Expired, std::nullopt, {}};
    default: break;
  }
  // A server in trouble is waited out; anything else it refuses ends the flow.
  if (e.status >= 500) return {Kind::Pending, std::nullopt, {}};
  return {Kind::Failed, std::nullopt, e.message};
}

}  // namespace quorvel::engine
