#include "runtime/one_at_a_time.hpp"

namespace quorvel::runtime {

void OneAtATime::run(const std::function<void()>& work) {
  std::unique_lock lock(mutex_);
  // Runs are numbered as they start; the one this caller needs is the next.
  const std::uint64_t needed = started_ + 1;
  ended_.wait(lock, [&] { return finished_ >= needed || !running_; });
  if (finished_ >= needed) return;
  running_ = true;
  ++started_;
  lock.unlock();

  struct Finish {
    OneAtATime& self;
    ~Finish() {
      {
        std::lock_guard l(self.mutex_);
        self.running_ = false;
        ++self.finished_;
      }
      self.ended_.notify_all();
    }
  } finish{*this};
  work();
}

}  // namespace quorvel::runtime
