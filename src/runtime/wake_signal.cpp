#include "runtime/wake_signal.hpp"

#include <utility>

namespace quorvel::runtime {

void WakeSignal::notify() {
  std::function<void()> listener;
  {
    std::lock_guard lock(mutex_);
    pending_ = true;
    listener = listener_;
  }
  // Outside the lock: the listener takes the scheduler's lock and may call
  // take() on this very signal.
  if (listener) listener();
}

bool WakeSignal::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(pending_, false);
}

bool WakeSignal::pending() const {
  std::lock_guard lock(mutex_);
  return pending_;
}

void WakeSignal::set_listener(std::function<void()> listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

}  // namespace quorvel::runtime
