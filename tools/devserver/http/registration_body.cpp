#include "http/registration_body.hpp"

#include <algorithm>

namespace quorvel::devserver {
namespace {

constexpr std::size_t kMaxNameLength = 200;

// The limit is in characters: a name in Greek or Japanese is not shorter
// because each character takes two or three bytes.
std::size_t characters(const std::string& utf8) {
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

DeviceRegistration read_registration(BodyReader& body) {
  DeviceRegistration reg;
  reg.device_id = body.nonblank_text("deviceId");
  reg.device_name = body.nonblank_text("deviceName");
  reg.platform = body.nonblank_text("platform");
  reg.os_version = body.optional_text("osVersion");
  reg.agent_version = body.nonblank_text("agentVersion");
  if (body.ok() && characters(reg.device_name) > kMaxNameLength) {
    body.fail("deviceName", "must be at most 200 characters");
  }
  return reg;
}

}  // namespace quorvel::devserver
