#pragma once
// Once a minute, and at once when nudged, the server hears what the agent is
// doing and answers with what only it knows: limits, budgets, another device
// tracking, clock drift, a suspended account, a changed policy.
#include <memory>

#include "engine/engine.hpp"
#include "runtime/scheduler.hpp"

namespace quorvel::sync {

runtime::JobId start_heartbeat_loop(const std::shared_ptr<engine::Engine>& engine);

// One heartbeat and what follows from its answer; nothing without a usable session.
void send_heartbeat(const std::shared_ptr<engine::Engine>& engine);

}  // namespace quorvel::sync
