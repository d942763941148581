#pragma once
// The answer to the idle question.
#include "engine/command_error.hpp"
#include "engine/engine.hpp"
#include "util/result.hpp"

namespace quorvel::engine {

// Keep: the idle time counts (as kept idle seconds) and every hold ends.
// Discard: the idle period leaves the queue and a new segment starts now.
// Without a question, only the snapshot. A failure still answers the question.
Result<Json, CommandError> resolve_idle(Engine& engine, bool keep);

}  // namespace quorvel::engine
