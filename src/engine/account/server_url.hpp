#pragma once
#include <string>
#include <string_view>

#include "engine/command_error.hpp"
#include "util/result.hpp"

namespace quorvel::engine {

// The server URL a user typed, normalised, when it names an HTTP(S) server;
// otherwise "BAD_URL". The scheme test is exact: "HTTPS://" is refused.
Result<std::string, engine::CommandError> check_server_url(std::string_view typed);

}  // namespace quorvel::engine
