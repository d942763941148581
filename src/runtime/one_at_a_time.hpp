#pragma once
// Work of which only one run may be going at once, and where a caller that
// asks while a run is going needs one that starts after its request (the
// running one may have read its state too early): it waits, and all who
// waited share the one run that follows.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace quorvel::runtime {

class OneAtATime {
 public:
  // Returns once a run that began after this call has ended, whether this
  // caller ran it or another one. An exception of `work` reaches only the
  // caller that ran it; the others see the run as ended.
  void run(const std::function<void()>& work);

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool running_ = false;
  std::uint64_t started_ = 0;
  std::uint64_t finished_ = 0;
};

}  // namespace quorvel::runtime
