#pragma once
#include <optional>
#include <string>

namespace quorvel::host {

// The name this computer is reported under: COMPUTERNAME, else HOSTNAME, else
// the system's host name; trimmed, at most 200 characters, and
// "linux computer" when nothing is left.
std::string device_name();

// The same rule over given values (for tests); `system_name` stands for the
// system's host name.
std::string device_name_from(const std::optional<std::string>& computername,
                             const std::optional<std::string>& hostname, const std::optional<std::string>& system_name);

}  // namespace quorvel::host
