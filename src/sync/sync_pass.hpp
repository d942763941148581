#pragma once
// One complete pass of the upload loop, also run directly by `sync_now`.
#include <memory>

#include "engine/engine.hpp"

namespace quorvel::sync {

// Moves the signed-in employee's queue to the server in batches, intervals
// before notes, and shows the outcome in the engine's sync state. Does
// nothing while signed out or with authentication expired. One pass runs at
// a time: a call while one runs returns after the pass that follows it.
void sync_pass(const std::shared_ptr<engine::Engine>& engine);

}  // namespace quorvel::sync
