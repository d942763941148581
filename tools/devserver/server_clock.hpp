#pragma once
// The server works on the real wall clock; the agent's own clock is judged against it.
#include <chrono>
#include <cstdint>
#include <string>

#include "util/rfc3339.hpp"

namespace quorvel::devserver {

inline std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

inline std::string rfc3339(std::int64_t unix_ms) {
  return util::format_rfc3339_ms(unix_ms, unix_ms);
}

}  // namespace quorvel::devserver
