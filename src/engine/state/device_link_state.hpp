#pragma once
// A browser sign-in in progress.
#include <optional>
#include <string>

namespace quorvel::engine {

enum class DeviceLinkStatus { Pending, Denied, Expired, Failed };
const char* to_string(DeviceLinkStatus status);

struct DeviceLink {
  std::string user_code;
  std::string verification_uri;
  std::string verification_uri_complete;
  std::string expires_at;  // RFC 3339
  DeviceLinkStatus status = DeviceLinkStatus::Pending;
  std::optional<std::string> message;
  std::string device_code;  // never leaves the core
  std::string server_url;   // never leaves the core
};

}  // namespace quorvel::engine
