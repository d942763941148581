// Real threads and the real steady clock. Waits below carry a generous limit
// only so that a fault shows up as a failure instead of a hang.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

#include "runtime/real_scheduler.hpp"

namespace quorvel::runtime {
namespace {

using namespace std::chrono_literals;

constexpr auto kHangGuard = 10s;
constexpr Millis kLongWait = 60000;

template <typename T>
bool arrives(std::future<T>& f) {
  return f.wait_for(kHangGuard) == std::future_status::ready;
}

TEST(RealSchedulerTest, StopEndsAJobSleepingForAMinute) {
  RealScheduler scheduler;
  std::atomic<int> runs = 0;
  std::promise<void> first_run;
  Job job;
  job.name = "sleeper";
  job.run = [&](Millis) -> std::optional<Millis> {
    if (++runs == 1) first_run.set_value();
    return kLongWait;
  };
  scheduler.add(std::move(job));
  auto ran = first_run.get_future();
  ASSERT_TRUE(arrives(ran));

  auto stopped = std::async(std::launch::async, [&] { scheduler.stop(); });
  ASSERT_TRUE(arrives(stopped));
  EXPECT_EQ(runs, 1);
  scheduler.stop();  // idempotent
}

TEST(RealSchedulerTest, StopLetsARunUnderWayFinishAndStartsNoOther) {
  RealScheduler scheduler;
  std::atomic<int> runs = 0;
  std::atomic<bool> finished = false;
  std::latch inside(1);
  std::latch release(1);
  Job job;
  job.name = "busy";
  job.run = [&](Millis) -> std::optional<Millis> {
    ++runs;
    inside.count_down();
    release.wait();
    finished = true;
    return 0;  // would run again at once
  };
  scheduler.add(std::move(job));
  inside.wait();

  auto stopped = std::async(std::launch::async, [&] { scheduler.stop(); });
  // stop() cannot return while the run it must wait for is held up.
  EXPECT_EQ(stopped.wait_for(100ms), std::future_status::timeout);
  release.count_down();
  ASSERT_TRUE(arrives(stopped));
  EXPECT_TRUE(finished);
  EXPECT_EQ(runs, 1);
}

TEST(RealSchedulerTest, WakeUpRunsTheJobLongBeforeItsDelay) {
  struct Case {
    const char* what;
    bool nudge_inside_first_run;
  };
  for (const Case c : {Case{"nudged while it sleeps", false}, Case{"nudged during its run", true}}) {
    SCOPED_TRACE(c.what);
    RealScheduler scheduler;
    auto nudge = std::make_shared<WakeSignal>();
    std::atomic<int> runs = 0;
    std::promise<void> first_done;
    std::promise<Millis> second_at;
    Job job;
    job.name = "heartbeat";
    job.wake = nudge;
    job.run = [&](Millis now) -> std::optional<Millis> {
      const int n = ++runs;
      if (n == 1 && c.nudge_inside_first_run) nudge->notify();
      if (n == 2) second_at.set_value(now);
      return kLongWait;
    };
    // Its first wait is a minute too: only a nudge can bring a run sooner.
    job.first_delay = c.nudge_inside_first_run ? 0 : kLongWait;
    scheduler.add(std::move(job));

    if (c.nudge_inside_first_run) {
      auto second = second_at.get_future();
      ASSERT_TRUE(arrives(second));
      EXPECT_LT(second.get(), kLongWait);
    } else {
      nudge->notify();  // first run now, instead of in a minute
      nudge->notify();  // arrives during or before that run: one more run
      auto second = second_at.get_future();
      ASSERT_TRUE(arrives(second));
      EXPECT_LT(second.get(), kLongWait);
    }
    scheduler.stop();
    EXPECT_EQ(runs, 2);
  }
}

TEST(RealSchedulerTest, ThrowingJobKeepsItsLoopAlive) {
  RealScheduler scheduler;
  std::vector<Millis> starts;  // written by the job's thread only, read after it ran
  std::promise<void> recovered;
  Job job;
  job.name = "fragile";
  job.run = [&](Millis now) -> std::optional<Millis> {
    starts.push_back(now);
    if (starts.size() == 1) throw std::runtime_error("boom");
    recovered.set_value();
    return std::nullopt;
  };
  scheduler.add(std::move(job));

  auto done = recovered.get_future();
  ASSERT_TRUE(arrives(done));
  scheduler.stop();
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_GE(starts[1] - starts[0], 1000);  // the retry waits its second
}

TEST(RealSchedulerTest, DelayCountsFromTheEndOfTheRun) {
  constexpr Millis kDelay = 100;
  RealScheduler scheduler;
  Millis first_end = 0;
  std::promise<Millis> second_start;
  int calls = 0;  // the job's own thread only
  Job job;
  job.name = "slow";
  job.run = [&](Millis now) -> std::optional<Millis> {
    if (++calls == 2) {
      second_start.set_value(now);
      return std::nullopt;
    }
    std::this_thread::sleep_for(50ms);  // a run that takes a while
    first_end = scheduler.now();
    return kDelay;
  };
  scheduler.add(std::move(job));

  auto second = second_start.get_future();
  ASSERT_TRUE(arrives(second));
  EXPECT_GE(second.get(), first_end + kDelay);
}

TEST(RealSchedulerTest, OneShotJobsRunExactlyOnce) {
  constexpr int kJobs = 20;
  RealScheduler scheduler;
  std::vector<std::atomic<int>> runs(kJobs);
  std::latch all_ran(kJobs);
  for (int i = 0; i < kJobs; ++i) {
    Job job;
    job.name = "once";
    job.run = [&, i](Millis) -> std::optional<Millis> {
      if (++runs[i] == 1) all_ran.count_down();
      return std::nullopt;
    };
    scheduler.add(std::move(job));
  }
  all_ran.wait();
  scheduler.stop();
  for (int i = 0; i < kJobs; ++i) EXPECT_EQ(runs[i], 1) << "job " << i;
}

}  // namespace
}  // namespace quorvel::runtime
