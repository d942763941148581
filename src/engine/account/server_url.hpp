#pragma once
#include <string>
#include <string_view>

#include "engine/command_error.hpp"
#include "util/result.hpp"

namespace quorvel::engine {

inline constexpr std::string_view kInsecureServerUrlMessage =
    "Use an https:// server address: over http:// your password and sign-in tokens would cross the network "
    "unencrypted. http:// is allowed only for a server on this computer (localhost, 127.0.0.1, [::1]).";

// The server URL a user typed, normalised, when it names an HTTPS server, or
// an HTTP one on this computer's loopback address; otherwise "BAD_URL". The
// scheme test is exact: "HTTPS://" is refused.
Result<std::string, engine::CommandError> check_server_url(std::string_view typed);

}  // namespace quorvel::engine
