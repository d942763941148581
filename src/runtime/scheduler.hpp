#pragma once
// Every background loop of the agent is a job with a due time. The same jobs
// run on real threads in the app and on virtual time in the simulator and the
// engine tests.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "runtime/wake_signal.hpp"

namespace quorvel::runtime {

using Millis = std::int64_t;
using JobId = std::uint64_t;

struct Job {
  std::string name;
  // Delay from `add` to the first run.
  Millis first_delay = 0;
  // One run at monotonic time `now` (ms). Returns the delay to the next run,
  // counted from the end of this run, or nullopt when the job is finished.
  // (A loop that keeps to a grid reads the scheduler's now() as it returns.)
  // A run that throws is logged and tried again 1 s after it ended.
  std::function<std::optional<Millis>(Millis now)> run;
  // Optional wake-up: a signal makes the job due `wake_delay` ms after it
  // arrives, replacing the scheduled time (so a nudge during a long wait
  // brings the run forward, and a nudge with a delay postpones it that long).
  // A signal that comes during a run, or while the job sleeps off an earlier
  // signal's delay, is kept (several as one) and makes the next run due
  // `wake_delay` ms after that run ends. A signal wakes one job: the last one
  // added with it.
  std::shared_ptr<WakeSignal> wake;
  Millis wake_delay = 0;
};

class Scheduler {
 public:
  virtual ~Scheduler() = default;

  virtual JobId add(Job job) = 0;
  // The job does not run again; a run already under way finishes.
  virtual void cancel(JobId id) = 0;
  // Monotonic milliseconds of this scheduler's clock.
  virtual Millis now() const = 0;
  // Ends every loop: no run starts after this returns; runs under way finish first.
  virtual void stop() = 0;
  // Runs `fn` on a blocking worker and waits for it. nullopt when it ran to
  // the end, otherwise the text of the failure (an exception it threw).
  virtual std::optional<std::string> run_blocking(std::function<void()> fn) = 0;
};

// Delay from `now` to the next point of the grid origin + k * period that lies
// after `now`. Missed points are skipped, never made up in a burst.
Millis delay_to_next_grid_point(Millis origin, Millis period, Millis now);

}  // namespace quorvel::runtime
