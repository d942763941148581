#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "engine/state/limit_state.hpp"
#include "util/json.hpp"
#include "util/local_time.hpp"

namespace quorvel::engine {

struct LimitStatus {
  LimitKind kind = LimitKind::Daily;
  std::int64_t limit_seconds = 0;
  std::int64_t used_seconds = 0;
  std::int64_t window_start = 0;  // unix seconds; a warning is given once per window
};

// The limit closest to running out at time t (unix seconds), from the
// server's status and the local daily and weekly limits. Raises the
// high-water marks and drops a server status whose window has passed.
// `day` and `week` are the local windows at t.
std::optional<LimitStatus> compute_limit_status(LimitAccounting& acc, std::int64_t t,
                                                util::TimeWindow day, util::TimeWindow week);

// The snapshot's `limit` member (null when there is neither a limit nor a budget stop).
Json limit_to_json(const std::optional<LimitStatus>& status, const LimitAccounting& acc);

// "8 h", "7.5 h", "0.33 h".
std::string limit_as_hours(std::int64_t limit_seconds);

// "You reached your daily limit of 8 h. ..." for a refused start and a stop alike.
std::string limit_reached_message(LimitKind kind, std::int64_t limit_seconds);

}  // namespace quorvel::engine
