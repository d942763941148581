#pragma once
// Bounds for numbers that come from outside the process (a server's answer, a
// stored row), applied where they are read so that the sums, products and
// differences made of them later can never overflow.
#include <algorithm>
#include <cstdint>

namespace quorvel::util {

inline constexpr std::int64_t kMostSeconds = 1'000'000'000'000;  // some 31,700 years
inline constexpr std::int64_t kLatestTimeMs = 253'402'300'799'999;          // 9999-12-31T23:59:59.999Z
inline constexpr std::int64_t kMostCount = 1'000'000'000'000;

// A span or offset in seconds; may be negative (a clock's drift).
constexpr std::int64_t bounded_seconds(std::int64_t v) { return std::clamp(v, -kMostSeconds, kMostSeconds); }
constexpr std::int64_t bounded_duration(std::int64_t v) { return std::clamp<std::int64_t>(v, 0, kMostSeconds); }
constexpr std::int64_t bounded_time_ms(std::int64_t v) { return std::clamp<std::int64_t>(v, 0, kLatestTimeMs); }
constexpr std::int64_t bounded_time_s(std::int64_t v) { return std::clamp<std::int64_t>(v, 0, kLatestTimeMs / 1000); }
constexpr std::int64_t bounded_count(std::int64_t v) { return std::clamp<std::int64_t>(v, 0, kMostCount); }

}  // namespace quorvel::util
