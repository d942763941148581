#pragma once
// The browser sign-in's exchange with the server: the pair of codes it hands
// out, and what one token poll means.
#include <cstdint>
#include <optional>
#include <string>

#include "api/api_error.hpp"
#include "engine/account/account_records.hpp"
#include "engine/state/device_link_state.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace quorvel::engine {

struct DeviceAuthorizeResponse {
  std::string device_code;
  std::string user_code;
  std::string verification_uri;
  std::string verification_uri_complete;
  std::int64_t expires_in = 0;  // seconds
  std::int64_t interval = 0;    // seconds
};

Result<DeviceAuthorizeResponse, std::string> parse_device_authorize_response(const Json& j);

// One answer of the token endpoint, told by its HTTP status.
struct PollOutcome {
  enum class Kind { Pending, SlowDown, Approved, Denied, Expired, Failed };
  Kind kind = Kind::Pending;
  std::optional<DeviceTokenResponse> tokens;  // Approved
  std::string text;                           // Failed
};

PollOutcome classify_poll(const Result<DeviceTokenResponse, api::ApiError>& answer);

}  // namespace quorvel::engine
