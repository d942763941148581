#pragma once
#include "http/body_reader.hpp"
#include "state/devices.hpp"

namespace quorvel::devserver {

// `DeviceRegistration` from a request body; errors go to the reader.
DeviceRegistration read_registration(BodyReader& body);

}  // namespace quorvel::devserver
