#pragma once
#include <memory>

#include "engine/engine.hpp"
#include "runtime/scheduler.hpp"

namespace quorvel::engine {

// The once-a-second loop: bookkeeping of the clocks, housekeeping by tick
// number, and the snapshot sent as "quorvel://tick".
runtime::JobId start_tick_loop(const std::shared_ptr<Engine>& engine);

class SnapshotText;

// One tick; the loop calls it with its own serialiser, tests may too.
void run_tick(Engine& engine, SnapshotText& text);
void run_tick(Engine& engine);

}  // namespace quorvel::engine
