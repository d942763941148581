#pragma once
// The server's view of the employee's limit, as the heartbeat brings it.
#include <cstdint>

#include "api/telemetry_answers.hpp"
#include "engine/state/limit_state.hpp"

namespace quorvel::engine {

// Stores the answer's limit when it is usable at `now_s` (a known kind, a
// window that holds now, a limit of at least a second); otherwise no server
// limit. The server window's record survives while the window stays the same.
// `open_segment_seconds`: the open segment's length now, which the server has
// not counted.
void store_server_limit(LimitAccounting& limits, const api::HeartbeatResponse& answer, std::int64_t now_s,
                        std::int64_t open_segment_seconds = 0);

}  // namespace quorvel::engine
