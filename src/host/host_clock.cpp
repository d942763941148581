#include "host/host_clock.hpp"

namespace quorvel::host {

std::int64_t clock_ms(clockid_t id) {
  timespec ts{};
  // Fails only for a clock the kernel does not know; every clock used here
  // exists since Linux 2.6.39.
  if (::clock_gettime(id, &ts) != 0) return 0;
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

}  // namespace quorvel::host
