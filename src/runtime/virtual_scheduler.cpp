#include "runtime/virtual_scheduler.hpp"

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

#include "runtime/job_cycle.hpp"

namespace quorvel::runtime {

struct VirtualScheduler::Entry {
  JobId id = 0;
  Job job;
  Millis due = 0;
  // Order among jobs due at the same time: when each was (re)scheduled.
  std::uint64_t seq = 0;
  bool listening = true;
  bool running = false;
};

// Shared with the wake-up listeners, which may outlive the scheduler and may
// fire from any thread, including from inside a running job.
struct VirtualScheduler::State {
  explicit State(std::shared_ptr<VirtualClock> c) : clock(std::move(c)) {}

  std::mutex mutex;
  std::shared_ptr<VirtualClock> clock;
  std::map<JobId, std::shared_ptr<Entry>> jobs;
  JobId next_id = 1;
  std::uint64_t next_seq = 0;
  bool stopped = false;

  void schedule(Entry& e, const NextRun& next) {
    e.due = next.due;
    e.listening = next.listening;
    e.seq = next_seq++;
  }

  // Earliest job due at or before `until`; ties go to the one scheduled first.
  std::shared_ptr<Entry> next_due(Millis until) const {
    std::shared_ptr<Entry> best;
    for (const auto& [id, e] : jobs) {
      if (e->running || e->due > until) continue;
      if (!best || std::tie(e->due, e->seq) < std::tie(best->due, best->seq)) best = e;
    }
    return best;
  }

  void on_wake(JobId id) {
    std::lock_guard lock(mutex);
    auto it = jobs.find(id);
    if (it == jobs.end()) return;
    Entry& e = *it->second;
    // A running job picks the signal up when its run ends; one sleeping off an
    // earlier wake-up leaves it pending for its next wait.
    if (e.running || !e.listening || !e.job.wake->take()) return;
    schedule(e, NextRun{clock->monotonic_ms() + std::max<Millis>(e.job.wake_delay, 0), false});
  }
};

VirtualScheduler::VirtualScheduler(std::shared_ptr<VirtualClock> clock)
    : clock_(clock), state_(std::make_shared<State>(clock)) {}

VirtualScheduler::~VirtualScheduler() { stop(); }

JobId VirtualScheduler::add(Job job) {
  auto entry = std::make_shared<Entry>();
  std::shared_ptr<WakeSignal> wake = job.wake;
  entry->job = std::move(job);
  JobId id;
  {
    std::lock_guard lock(state_->mutex);
    id = state_->next_id++;
    if (state_->stopped || !entry->job.run) return id;
    entry->id = id;
    state_->schedule(*entry, first_run(entry->job, clock_->monotonic_ms()));
    state_->jobs.emplace(id, entry);
  }
  if (wake) {
    wake->set_listener([weak = std::weak_ptr<State>(state_), id] {
      if (auto state = weak.lock()) state->on_wake(id);
    });
    // A signal that came between scheduling and listening is not lost.
    state_->on_wake(id);
  }
  return id;
}

void VirtualScheduler::cancel(JobId id) {
  std::shared_ptr<Entry> removed;  // released after the lock: its closure may call back in
  std::lock_guard lock(state_->mutex);
  auto it = state_->jobs.find(id);
  if (it == state_->jobs.end()) return;
  removed = std::move(it->second);
  state_->jobs.erase(it);
}

Millis VirtualScheduler::now() const { return clock_->monotonic_ms(); }

void VirtualScheduler::stop() {
  std::map<JobId, std::shared_ptr<Entry>> removed;
  std::lock_guard lock(state_->mutex);
  state_->stopped = true;
  removed.swap(state_->jobs);
}

std::optional<std::string> VirtualScheduler::run_blocking(std::function<void()> fn) {
  return run_capturing_failure(fn);
}

void VirtualScheduler::advance(Millis d) {
  const Millis target = clock_->monotonic_ms() + std::max<Millis>(d, 0);
  for (;;) {
    std::shared_ptr<Entry> entry;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->stopped) break;
      entry = state_->next_due(target);
      if (!entry) break;
      entry->running = true;
    }
    clock_->set_monotonic(entry->due);
    const Millis started = clock_->monotonic_ms();
    const RunOutcome outcome = run_job_once(entry->job, started);

    std::lock_guard lock(state_->mutex);
    entry->running = false;
    auto it = state_->jobs.find(entry->id);
    if (it == state_->jobs.end() || it->second != entry) continue;  // cancelled or stopped
    auto next = next_run(entry->job, clock_->monotonic_ms(), outcome);
    if (next) {
      state_->schedule(*entry, *next);
    } else {
      state_->jobs.erase(it);
    }
  }
  clock_->set_monotonic(target);
}

void VirtualScheduler::jump(Millis d) { clock_->set_monotonic(clock_->monotonic_ms() + d); }

}  // namespace quorvel::runtime
