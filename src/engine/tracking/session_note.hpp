#pragma once
// The free-text note of a timer run: one row in local_notes per run, whose
// end follows the run.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/command_error.hpp"
#include "engine/engine.hpp"
#include "util/result.hpp"

namespace quorvel::engine {

// Saves, replaces or (with only white space) forgets the running session's
// note; answers with the snapshot.
Result<Json, CommandError> set_note(Engine& engine, const std::string& body);

// Moves the note's end to `end` (unix seconds) when the run ends. Ending
// twice at the same time changes nothing. A store error is logged only.
void end_note(const Engine& engine, const TrackingSession& session, std::int64_t end);

}  // namespace quorvel::engine
