#pragma once
#include "body_reader.hpp"
#include "devices.hpp"

namespace quorvel::devserver {

// `DeviceRegistration` from a request body; errors go to the reader.
DeviceRegistration read_registration(BodyReader& body);

}  // namespace quorvel::devserver
