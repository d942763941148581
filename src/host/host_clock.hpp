#pragma once
// The clocks the desktop host reads.
#include <ctime>
#include <cstdint>

namespace quorvel::host {

// The host's monotonic clock keeps running while the machine sleeps, so the
// tick can tell a suspend (both clocks move) from a moved wall clock (only
// the wall clock moves). CLOCK_MONOTONIC stops during suspend.
inline constexpr clockid_t kHostMonotonicClock = CLOCK_BOOTTIME;

// `id`'s reading in whole milliseconds.
std::int64_t clock_ms(clockid_t id);

}  // namespace quorvel::host
