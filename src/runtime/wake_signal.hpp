#pragma once
#include <functional>
#include <mutex>

namespace quorvel::runtime {

// A one-shot wake-up that keeps at most one pending signal: signalling while
// nobody waits makes the next wait return at once, and several signals before
// that wait count as one.
class WakeSignal {
 public:
  void notify();
  // True when a wake-up was pending; clears it.
  bool take();
  bool pending() const;

  // The scheduler that waits on this signal listens here; called after the
  // pending flag is set, outside the signal's own lock.
  void set_listener(std::function<void()> listener);

 private:
  mutable std::mutex mutex_;
  bool pending_ = false;
  std::function<void()> listener_;
};

}  // namespace quorvel::runtime
