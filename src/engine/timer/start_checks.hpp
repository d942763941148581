#pragma once
// Why the timer may not start now, decided from the engine's state alone.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/command_error.hpp"
#include "engine/engine_state.hpp"

namespace quorvel::engine {

// The first refusal in the fixed order (a restart into an installed update,
// suspended account, unsupported
// version, tracking off, no policy yet, unacknowledged policy, missing task,
// used-up limit), or nullopt. `now` in unix seconds.
std::optional<CommandError> start_refusal(const EngineState& state, const std::optional<std::string>& task_id,
                                          std::int64_t now);

// A task is required and none was chosen (a start or a switch).
CommandError task_required_error();

}  // namespace quorvel::engine
