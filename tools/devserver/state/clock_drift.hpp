#pragma once
// How far the agent's clock is from ours, from the time it says it sent a body.
#include <cmath>
#include <cstdint>
#include <optional>

namespace quorvel::devserver {

// Beyond two minutes either way the drift is worth an admin's attention.
inline constexpr std::int64_t kDriftFlagSeconds = 120;

struct ClockDrift {
  std::int64_t seconds = 0;
  bool flagged = false;
};

inline ClockDrift clock_drift(std::int64_t client_ms, std::int64_t server_ms,
                              std::optional<std::int64_t> forced_seconds) {
  const std::int64_t s = forced_seconds ? *forced_seconds
                                        : static_cast<std::int64_t>(std::llround(
                                              static_cast<double>(client_ms - server_ms) / 1000.0));
  return {s, s > kDriftFlagSeconds || s < -kDriftFlagSeconds};
}

}  // namespace quorvel::devserver
