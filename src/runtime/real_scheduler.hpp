#pragma once
#include <memory>

#include "runtime/scheduler.hpp"
#include "runtime/thread_pool.hpp"

namespace quorvel::runtime {

// A thread per job, each sleeping on a condition variable until its job is due
// or its wake-up signal arrives; blocking work on a small worker pool.
// Monotonic time counts from the scheduler's creation.
class RealScheduler final : public Scheduler {
 public:
  explicit RealScheduler(std::size_t blocking_workers = 2);
  ~RealScheduler() override;  // stops

  JobId add(Job job) override;
  void cancel(JobId id) override;
  Millis now() const override;
  void stop() override;
  std::optional<std::string> run_blocking(std::function<void()> fn) override;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace quorvel::runtime
