#pragma once
// The part of a job's life both schedulers share: one guarded run, and when
// the job is due next. Keeping it in one place keeps real and virtual time
// behaving alike.
#include <functional>
#include <optional>
#include <string>

#include "runtime/scheduler.hpp"

namespace quorvel::runtime {

// A run that threw is tried again after this long (counted from its end).
inline constexpr Millis kFailedRunRetryDelay = 1000;

struct RunOutcome {
  std::optional<Millis> delay;  // nullopt: the job is finished
  bool failed = false;          // it threw; already logged
};

// Runs the job once; an exception is logged and reported, never propagated.
RunOutcome run_job_once(const Job& job, Millis now);

struct NextRun {
  Millis due = 0;
  // False while the job sleeps off a wake-up's delay: signals arriving then
  // stay pending for the wait after the next run.
  bool listening = true;
};

// When a job just added is first due. Consumes a wake-up already pending.
NextRun first_run(const Job& job, Millis added_at);

// When the job is due after a run that ended at `ended`; nullopt when it is
// finished. The returned delay and a wake-up that arrived during the run both
// count from the end. Consumes that wake-up; call under the scheduler's lock.
std::optional<NextRun> next_run(const Job& job, Millis ended, const RunOutcome& outcome);

// Runs `fn`; nullopt when it returned, otherwise the text of what it threw.
std::optional<std::string> run_capturing_failure(const std::function<void()>& fn);

}  // namespace quorvel::runtime
