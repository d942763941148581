#pragma once
// A break pauses tracking and remembers what was tracked, so resuming picks
// the same project and task up again.
#include <memory>

#include "engine/command_error.hpp"
#include "engine/engine.hpp"
#include "util/result.hpp"

namespace quorvel::engine {

Result<Json, CommandError> take_break(Engine& engine);

// A start on the break's project and task, with every check of a start; a
// refused start leaves the break as it was.
Result<Json, CommandError> resume_break(const std::shared_ptr<Engine>& engine);

}  // namespace quorvel::engine
