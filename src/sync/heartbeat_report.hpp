#pragma once
// What a heartbeat tells the server, copied from the engine's state under its
// lock; the window in front is sampled afterwards, without it.
#include <optional>
#include <string>

#include "api/telemetry_bodies.hpp"
#include "engine/engine_state.hpp"
#include "engine/host.hpp"

namespace quorvel::sync {

struct HeartbeatDraft {
  std::string user_id;
  api::HeartbeatReport report;
  // Set while the timer runs with application tracking on: what to sample.
  std::optional<engine::SamplerSettings> sample;
};

// Call with a signed-in state.
HeartbeatDraft draft_heartbeat(const engine::EngineState& state, const std::string& device_id);

// The window in front as the heartbeat may report it: no title when the
// application is private or titles are not kept.
void add_foreground(api::HeartbeatReport& report, const engine::SamplerSettings& settings,
                    const engine::ForegroundSample& sample);

}  // namespace quorvel::sync
