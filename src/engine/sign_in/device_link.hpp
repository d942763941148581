#pragma once
// Browser sign-in: the agent gets a pair of codes, the user confirms the short
// one in the browser, and a poller on the scheduler waits for the server's
// verdict. At most one flow is alive: a poller whose device code is no longer
// the engine's stops at its next wake-up without a word.
#include <memory>
#include <string>

#include "engine/command_error.hpp"
#include "engine/engine_state.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace quorvel::engine {

class Engine;

// Asks the server for codes and starts polling; the snapshot shows the flow PENDING.
Result<Json, engine::CommandError> start_device_link(const std::shared_ptr<Engine>& engine,
                                                       const std::string& typed_api_base);

// Forgets the flow; the server is not told. Never fails.
Json cancel_device_link(const std::shared_ptr<Engine>& engine);

// The flow as the page sees it: the device code and server URL stay inside.
Json device_link_json(const DeviceLink& link);

}  // namespace quorvel::engine
