#include "runtime/real_scheduler.hpp"

#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/job_cycle.hpp"
#include "runtime/thread_name.hpp"

namespace quorvel::runtime {
namespace {

using Clock = std::chrono::steady_clock;

void join_all_but_self(std::vector<std::thread>& threads) {
  for (auto& t : threads) {
    if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
  }
}

}  // namespace

struct RealScheduler::Impl {
  struct Slot {
    JobId id = 0;
    Job job;
    Millis due = 0;
    bool listening = true;
    bool running = false;
    bool cancelled = false;
    std::condition_variable cv;
    std::thread thread;
  };

  explicit Impl(std::size_t blocking_workers)
      : start(Clock::now()), blocking("quorvel-blocking", blocking_workers) {}

  const Clock::time_point start;
  std::mutex mutex;
  std::map<JobId, std::shared_ptr<Slot>> jobs;
  // Threads whose loop has ended, joined by whoever comes next.
  std::vector<std::thread> finished;
  JobId next_id = 1;
  bool stopped = false;
  ThreadPool blocking;

  Millis now() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  }

  void loop(std::shared_ptr<Slot> slot);
  void retire(std::shared_ptr<Slot> slot, std::unique_lock<std::mutex>& lock);
  void on_wake(JobId id);
  std::vector<std::thread> take_finished() { return std::exchange(finished, {}); }
};

void RealScheduler::Impl::loop(std::shared_ptr<Slot> slot) {
  set_current_thread_name(slot->job.name);
  std::unique_lock lock(mutex);
  for (;;) {
    while (!stopped && !slot->cancelled && now() < slot->due) {
      slot->cv.wait_until(lock, start + std::chrono::milliseconds(slot->due));
    }
    if (stopped || slot->cancelled) break;

    slot->running = true;
    lock.unlock();
    const Millis started = now();
    const RunOutcome outcome = run_job_once(slot->job, started);
    const Millis ended = now();
    lock.lock();
    slot->running = false;

    if (stopped || slot->cancelled) break;
    auto next = next_run(slot->job, ended, outcome);
    if (!next) break;
    slot->due = next->due;
    slot->listening = next->listening;
  }
  retire(std::move(slot), lock);
}

void RealScheduler::Impl::retire(std::shared_ptr<Slot> slot, std::unique_lock<std::mutex>& lock) {
  jobs.erase(slot->id);
  std::vector<std::thread> earlier = take_finished();
  // Our own handle waits for the next one to finish (or for stop) to join it.
  finished.push_back(std::move(slot->thread));
  lock.unlock();
  join_all_but_self(earlier);
  // The job's closure is released here, outside the lock.
}

void RealScheduler::Impl::on_wake(JobId id) {
  std::lock_guard lock(mutex);
  auto it = jobs.find(id);
  if (it == jobs.end()) return;
  Slot& slot = *it->second;
  // A running job picks the signal up when its run ends; one sleeping off an
  // earlier wake-up leaves it pending for its next wait.
  if (slot.running || !slot.listening || !slot.job.wake->take()) return;
  slot.due = now() + std::max<Millis>(slot.job.wake_delay, 0);
  slot.listening = false;
  slot.cv.notify_one();
}

RealScheduler::RealScheduler(std::size_t blocking_workers)
    : impl_(std::make_shared<Impl>(blocking_workers)) {}

RealScheduler::~RealScheduler() { stop(); }

JobId RealScheduler::add(Job job) {
  auto slot = std::make_shared<Impl::Slot>();
  std::shared_ptr<WakeSignal> wake = job.wake;
  slot->job = std::move(job);
  JobId id;
  std::vector<std::thread> earlier;
  {
    std::unique_lock lock(impl_->mutex);
    id = impl_->next_id++;
    if (impl_->stopped || !slot->job.run) return id;
    slot->id = id;
    const NextRun first = first_run(slot->job, impl_->now());
    slot->due = first.due;
    slot->listening = first.listening;
    impl_->jobs.emplace(id, slot);
    // Threads only touch the Impl: stop() joins them all before it goes away.
    slot->thread = std::thread(&Impl::loop, impl_.get(), slot);
    earlier = impl_->take_finished();
  }
  join_all_but_self(earlier);
  if (wake) {
    wake->set_listener([weak = std::weak_ptr<Impl>(impl_), id] {
      if (auto impl = weak.lock()) impl->on_wake(id);
    });
    // A signal that came between scheduling and listening is not lost.
    impl_->on_wake(id);
  }
  return id;
}

void RealScheduler::cancel(JobId id) {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->jobs.find(id);
  if (it == impl_->jobs.end()) return;
  it->second->cancelled = true;
  it->second->cv.notify_one();
}

Millis RealScheduler::now() const { return impl_->now(); }

void RealScheduler::stop() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopped = true;
    threads = impl_->take_finished();
    for (auto& [id, slot] : impl_->jobs) {
      slot->cv.notify_one();
      threads.push_back(std::move(slot->thread));
    }
  }
  join_all_but_self(threads);
  for (auto& t : threads) {
    // Called from a job's own run: that thread is joined by a later stop().
    if (t.joinable()) {
      std::lock_guard lock(impl_->mutex);
      impl_->finished.push_back(std::move(t));
    }
  }
  impl_->blocking.shutdown();
}

std::optional<std::string> RealScheduler::run_blocking(std::function<void()> fn) {
  auto result = std::make_shared<std::promise<std::optional<std::string>>>();
  auto done = result->get_future();
  const bool queued = impl_->blocking.submit(
      [fn = std::move(fn), result] { result->set_value(run_capturing_failure(fn)); });
  if (!queued) return std::string("scheduler stopped");
  return done.get();
}

}  // namespace quorvel::runtime
