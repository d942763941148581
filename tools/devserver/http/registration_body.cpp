#include "http/registration_body.hpp"

namespace quorvel::devserver {
namespace {

constexpr std::size_t kMaxNameLength = 200;

}  // namespace

DeviceRegistration read_registration(BodyReader& body) {
  DeviceRegistration reg;
  reg.device_id = body.nonblank_text("deviceId");
  reg.device_name = body.nonblank_text("deviceName");
  reg.platform = body.nonblank_text("platform");
  reg.os_version = body.optional_text("osVersion");
  reg.agent_version = body.nonblank_text("agentVersion");
  if (body.ok() && reg.device_name.size() > kMaxNameLength) {
    body.fail("deviceName", "must be at most 200 characters");
  }
  return reg;
}

}  // namespace quorvel::devserver
