#pragma once
// How long a failed upload waits before its next attempt.
#include <cstdint>

namespace quorvel::sync {

// A suspended account is asked again only every six hours.
inline constexpr std::int64_t kSuspendedRetryDelaySeconds = 21600;

// Doubles from 30 s with each attempt already made, up to an hour.
std::int64_t retry_delay_seconds(std::int64_t attempts_before);

}  // namespace quorvel::sync
