#include "runtime/fair_mutex.hpp"

namespace quorvel::runtime {

void FairMutex::lock() {
  std::unique_lock guard(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  cv_.wait(guard, [&] { return serving_ == ticket; });
}

bool FairMutex::try_lock() {
  std::lock_guard guard(mutex_);
  // Only when nobody holds it or waits for it: never jump the queue.
  if (next_ticket_ != serving_) return false;
  ++next_ticket_;
  return true;
}

void FairMutex::unlock() {
  {
    std::lock_guard guard(mutex_);
    ++serving_;
  }
  // Every waiter checks whether its ticket came up; only one proceeds.
  cv_.notify_all();
}

std::uint64_t FairMutex::contenders() const {
  std::lock_guard guard(mutex_);
  return next_ticket_ - serving_;
}

}  // namespace quorvel::runtime
