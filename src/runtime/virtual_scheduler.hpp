#pragma once
#include <map>
#include <memory>
#include <mutex>

#include "runtime/scheduler.hpp"
#include "runtime/virtual_clock.hpp"

namespace quorvel::runtime {

// One thread, virtual time: `advance` runs every job that falls due, in time
// order (ties in the order they were scheduled), moving the clock to each due
// time first. Blocking work runs inline.
class VirtualScheduler final : public Scheduler {
 public:
  explicit VirtualScheduler(std::shared_ptr<VirtualClock> clock);
  ~VirtualScheduler() override;

  JobId add(Job job) override;
  void cancel(JobId id) override;
  Millis now() const override;
  void stop() override;
  std::optional<std::string> run_blocking(std::function<void()> fn) override;

  // Runs everything due up to now + d, then leaves the clock at now + d.
  void advance(Millis d);
  // Time passes (monotonic and wall alike) without any job running, as in a
  // suspend; jobs that fell due run at the next `advance`.
  void jump(Millis d);
  // Runs jobs that are already due without moving the clock.
  void run_due() { advance(0); }

 private:
  struct Entry;
  struct State;

  std::shared_ptr<VirtualClock> clock_;
  std::shared_ptr<State> state_;
};

}  // namespace quorvel::runtime
