#pragma once
#include <optional>
#include <string>

#include "engine/engine_state.hpp"

namespace quorvel::engine {

// What will stop the running timer at the end of its slot, worded for after
// the stop (the same record becomes the notice then); nullopt when nothing will.
std::optional<Notice> pending_stop_notice(const EngineState& state, const std::string& at);
// The same for a session the tick has taken out of the state.
std::optional<Notice> pending_stop_notice(const EngineState& state, const TrackingSession& session,
                                          const std::string& at);

}  // namespace quorvel::engine
