#include "runtime/job_cycle.hpp"

#include <algorithm>
#include <exception>

#include "util/log.hpp"

namespace quorvel::runtime {
namespace {

constexpr const char* kUnknownFailure = "unknown failure";

bool take_wake(const Job& job) { return job.wake && job.wake->take(); }

}  // namespace

RunOutcome run_job_once(const Job& job, Millis now) {
  try {
    return RunOutcome{job.run(now), false};
  } catch (const std::exception& e) {
    log::error(log::engine(), "job {} failed: {}", job.name, e.what());
  } catch (...) {
    log::error(log::engine(), "job {} failed: {}", job.name, kUnknownFailure);
  }
  return RunOutcome{std::nullopt, true};
}

NextRun first_run(const Job& job, Millis added_at) {
  if (take_wake(job)) return NextRun{added_at + std::max<Millis>(job.wake_delay, 0), false};
  return NextRun{added_at + std::max<Millis>(job.first_delay, 0), true};
}

std::optional<NextRun> next_run(const Job& job, Millis ended, const RunOutcome& outcome) {
  NextRun next;
  if (outcome.failed) {
    next.due = ended + kFailedRunRetryDelay;
  } else if (outcome.delay) {
    next.due = ended + std::max<Millis>(*outcome.delay, 0);
  } else {
    return std::nullopt;
  }
  if (take_wake(job)) next = NextRun{ended + std::max<Millis>(job.wake_delay, 0), false};
  return next;
}

std::optional<std::string> run_capturing_failure(const std::function<void()>& fn) {
  try {
    fn();
    return std::nullopt;
  } catch (const std::exception& e) {
    return std::string(e.what());
  } catch (...) {
    return std::string(kUnknownFailure);
  }
}

}  // namespace quorvel::runtime
