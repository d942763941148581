#pragma once
#include <atomic>
#include <cstdint>

namespace quorvel::runtime {

// The simulated desktop's two clocks: a monotonic one that only the scheduler
// moves forward, and a wall clock that is the monotonic one plus an offset
// that can jump (clock changes) independently.
class VirtualClock {
 public:
  VirtualClock(std::int64_t wall_start_ms) : wall_offset_ms_(wall_start_ms) {}

  std::int64_t monotonic_ms() const { return monotonic_ms_.load(); }
  std::int64_t wall_ms() const { return monotonic_ms_.load() + wall_offset_ms_.load(); }

  // Forward only; the scheduler calls this as it reaches each due time.
  void set_monotonic(std::int64_t ms) {
    if (ms > monotonic_ms_.load()) monotonic_ms_.store(ms);
  }
  void jump_wall(std::int64_t delta_ms) { wall_offset_ms_.fetch_add(delta_ms); }

 private:
  std::atomic<std::int64_t> monotonic_ms_{0};
  std::atomic<std::int64_t> wall_offset_ms_;
};

}  // namespace quorvel::runtime
