#pragma once
// The one way the engine stops the timer by itself (limits, budgets, the
// end of a slot, an unanswered idle question): the user is told why.
#include <cstdint>
#include <string>

#include "engine/engine.hpp"

namespace quorvel::engine {

// A notice dated `at` (unix seconds).
Notice notice_at(const Engine& engine, std::string code, std::string message, std::int64_t at);

// The session's segment is already closed; what remains is to end its note,
// stop counting input, show the notice and tell the loops and the page.
void announce_automatic_stop(Engine& engine, EngineState& state, const TrackingSession& session, Notice notice,
                             std::int64_t now);

}  // namespace quorvel::engine
