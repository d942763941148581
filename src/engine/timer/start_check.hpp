#pragma once
// Asks the server whether this start may go ahead. Only an explicit conflict
// refuses: network trouble never keeps the user from tracking.
#include <memory>
#include <string>

#include "engine/command_error.hpp"
#include "engine/engine.hpp"
#include "util/result.hpp"

namespace quorvel::engine {

Status<CommandError> ask_start_check(const std::shared_ptr<Engine>& engine, const std::string& project_id);

}  // namespace quorvel::engine
