#include "sync/retry_delay.hpp"

#include <algorithm>

namespace quorvel::sync {

std::int64_t retry_delay_seconds(std::int64_t attempts_before) {
  constexpr std::int64_t kFirst = 30;
  constexpr std::int64_t kLongest = 3600;
  // Past 2^7 the delay is capped anyway; clamping first keeps the shift in range.
  const std::int64_t doublings = std::clamp<std::int64_t>(attempts_before, 0, 7);
  return std::min(kFirst << doublings, kLongest);
}

}  // namespace quorvel::sync
