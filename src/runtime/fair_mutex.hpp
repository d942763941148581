#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace quorvel::runtime {

// Mutual exclusion whose waiters are served strictly in arrival order (a
// ticket lock), so a busy loop cannot starve a command. Meets the Lockable
// requirements, so std::unique_lock and std::scoped_lock work with it.
class FairMutex {
 public:
  void lock();
  bool try_lock();
  void unlock();

  // Threads holding or waiting for the lock (for diagnostics and tests).
  std::uint64_t contenders() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t serving_ = 0;
};

}  // namespace quorvel::runtime
