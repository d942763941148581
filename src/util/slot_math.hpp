#pragma once
// Time is cut into ten-minute slots aligned to the clock: every boundary is a
// multiple of 600 unix seconds, whatever the time zone.
#include <cstdint>

namespace quorvel::util {

inline constexpr std::int64_t kSlotSeconds = 600;

// Division rounding towards minus infinity, so times before 1970 (or a clock
// set far back) land in the right second and slot.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

constexpr std::int64_t slot_index(std::int64_t unix_seconds) {
  return floor_div(unix_seconds, kSlotSeconds);
}
constexpr std::int64_t slot_start(std::int64_t index) { return index * kSlotSeconds; }
constexpr std::int64_t slot_end(std::int64_t index) { return slot_start(index) + kSlotSeconds; }

}  // namespace quorvel::util
