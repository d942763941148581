#pragma once
// Starting, switching and stopping the timer.
#include <memory>
#include <optional>
#include <string>

#include "engine/command_error.hpp"
#include "engine/engine.hpp"
#include "util/result.hpp"

namespace quorvel::engine {

using TimerResult = Result<Json, CommandError>;

// Refreshes the policy, checks it, asks the server and probes screen capture
// (all without the engine lock), then opens the first segment. A start while
// the timer runs is a switch; of two concurrent starts, one opens the session
// and the other finds it running.
TimerResult start_tracking(const std::shared_ptr<Engine>& engine, const std::string& project_id,
                           const std::optional<std::string>& task_id);

// Closes the current segment and opens one on the new project and task; the
// same project and task change nothing.
TimerResult switch_task(Engine& engine, const std::string& project_id, const std::optional<std::string>& task_id);

// Closes the open segment and ends a break. Stopping a stopped timer is no error.
TimerResult stop_tracking(Engine& engine);

}  // namespace quorvel::engine
