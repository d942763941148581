#pragma once
// How a failed server call reads to the user.
#include "api/api_error.hpp"
#include "engine/command_error.hpp"

namespace quorvel::engine {

CommandError api_error_to_command_error(const api::ApiError& error);

}  // namespace quorvel::engine
