#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::util {

// "2027-01-15T08:00:00.000Z": UTC, three decimals. A time outside years
// 0000-9999 is replaced by `fallback_ms` (the caller's current time).
std::string format_rfc3339_ms(std::int64_t unix_ms, std::int64_t fallback_ms);
inline std::string format_rfc3339_s(std::int64_t unix_s, std::int64_t fallback_ms) {
  // Seconds beyond what milliseconds can hold are out of range anyway.
  constexpr std::int64_t kMax = INT64_MAX / 1000;
  if (unix_s > kMax || unix_s < -kMax) return format_rfc3339_ms(fallback_ms, fallback_ms);
  return format_rfc3339_ms(unix_s * 1000, fallback_ms);
}

// Parses RFC 3339 text with any number of fraction digits and a "Z" or
// numeric offset; nullopt for anything else.
std::optional<std::int64_t> parse_rfc3339_ms(std::string_view text);

}  // namespace quorvel::util
