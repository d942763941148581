#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/virtual_scheduler.hpp"

namespace quorvel::runtime {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr std::int64_t kWallStart = 1'700'000'000'000;

class VirtualSchedulerTest : public ::testing::Test {
 protected:
  using Run = std::pair<std::string, Millis>;

  // A job that records each run, calls `during` inside it, then waits `every`.
  JobId add_recording(const std::string& name, Millis first_delay, Millis every,
                      std::function<void()> during = {}) {
    Job job;
    job.name = name;
    job.first_delay = first_delay;
    job.run = [this, name, every, during](Millis now) -> std::optional<Millis> {
      runs.emplace_back(name, now);
      if (during) during();
      return every;
    };
    return scheduler.add(std::move(job));
  }

  std::vector<Millis> times_of(const std::string& name) const {
    std::vector<Millis> times;
    for (const auto& [who, at] : runs) {
      if (who == name) times.push_back(at);
    }
    return times;
  }

  void advance_to(Millis t) { scheduler.advance(t - scheduler.now()); }

  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(kWallStart);
  VirtualScheduler scheduler{clock};
  std::vector<Run> runs;
};

TEST_F(VirtualSchedulerTest, GridJobSkipsMissedTicksAfterAJump) {
  std::optional<Millis> origin;
  Job tick;
  tick.name = "tick";
  tick.run = [&](Millis now) -> std::optional<Millis> {
    if (!origin) origin = now;
    runs.emplace_back("tick", now);
    return delay_to_next_grid_point(*origin, 1000, now);
  };
  scheduler.add(std::move(tick));

  scheduler.advance(2000);
  scheduler.jump(3500);  // a suspend: nothing runs while time passes
  EXPECT_THAT(times_of("tick"), ElementsAre(0, 1000, 2000));
  EXPECT_EQ(clock->wall_ms(), kWallStart + 5500);

  scheduler.advance(1000);
  // One late tick at once, then back on the grid; the missed ones never run.
  EXPECT_THAT(times_of("tick"), ElementsAre(0, 1000, 2000, 5500, 6000));
  EXPECT_EQ(scheduler.now(), 6500);
}

TEST_F(VirtualSchedulerTest, TiesRunInTheOrderTheyWereScheduled) {
  // "a" is added first, but "b" is rescheduled for 2000 earlier (at 500)
  // than "a" is (after its run at 1000). "c" is added during a's run, so it
  // is scheduled for 2000 before a's run ends. Everything falls within one
  // advance.
  add_recording("a", 1000, 1000, [this] { add_recording("c", 1000, 5000); });
  add_recording("b", 500, 1500);

  scheduler.advance(2000);
  EXPECT_THAT(runs, ElementsAre(Run{"b", 500}, Run{"a", 1000}, Run{"b", 2000}, Run{"c", 2000},
                                Run{"a", 2000}));
}

struct WakeCase {
  const char* what;
  Millis wake_delay;
  std::vector<Millis> nudges_at;  // from outside, while the job waits or sleeps
  int nudges_in_first_run;
  bool from_other_thread;
  std::vector<Millis> expected_runs;  // up to 80 s
};

TEST(VirtualSchedulerWakeTest, WakeUpsBringTheNextRunForward) {
  const WakeCase cases[] = {
      {"nudge during the wait: runs 6 s later, then 30 s after that", 6000, {10000}, 0, false,
       {16000, 46000, 76000}},
      {"nudge late in the wait postpones the run", 6000, {28000}, 0, false, {34000, 64000}},
      {"nudge from another thread", 6000, {10000}, 0, true, {16000, 46000, 76000}},
      {"no nudge: every 30 s", 6000, {}, 0, false, {30000, 60000}},
      {"several nudges during a run count as one", 6000, {}, 3, false, {30000, 36000, 66000}},
      {"a nudge during a run makes the next wait return at once", 0, {}, 1, false,
       {30000, 30000, 60000}},
      {"nudges while sleeping off a nudge are kept, as one, for the next wait", 6000,
       {10000, 12000, 13000}, 0, false, {16000, 22000, 52000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto clock = std::make_shared<VirtualClock>(kWallStart);
    VirtualScheduler scheduler(clock);
    auto nudge = std::make_shared<WakeSignal>();
    std::vector<Millis> times;
    Job job;
    job.name = "upload";
    job.first_delay = 30000;
    job.wake = nudge;
    job.wake_delay = c.wake_delay;
    job.run = [&](Millis now) -> std::optional<Millis> {
      if (times.empty()) {
        for (int i = 0; i < c.nudges_in_first_run; ++i) nudge->notify();
      }
      times.push_back(now);
      return 30000;
    };
    scheduler.add(std::move(job));

    for (Millis at : c.nudges_at) {
      scheduler.advance(at - scheduler.now());
      if (c.from_other_thread) {
        std::thread([&] { nudge->notify(); }).join();
      } else {
        nudge->notify();
      }
    }
    scheduler.advance(80000 - scheduler.now());
    EXPECT_THAT(times, ElementsAreArray(c.expected_runs));
  }
}

TEST_F(VirtualSchedulerTest, CancelInsideARunStopsThatJobAndOthers) {
  JobId self = 0;
  JobId other = 0;
  self = add_recording("canceller", 1000, 1000, [&] {
    scheduler.cancel(other);
    scheduler.cancel(self);
  });
  other = add_recording("victim", 1000, 1000);  // due with it, but later in order

  scheduler.advance(5000);
  EXPECT_THAT(runs, ElementsAre(Run{"canceller", 1000}));
}

TEST_F(VirtualSchedulerTest, StopInsideARunPreventsEveryLaterRun) {
  add_recording("stopper", 1000, 1000, [&] { scheduler.stop(); });
  add_recording("later", 1000, 1000);  // due with it, but later in order

  scheduler.advance(5000);
  add_recording("added-after-stop", 0, 1000);
  scheduler.advance(1000);
  EXPECT_THAT(runs, ElementsAre(Run{"stopper", 1000}));
  EXPECT_EQ(scheduler.now(), 6000);
}

TEST_F(VirtualSchedulerTest, ThrowingJobIsRetriedASecondLater) {
  int calls = 0;
  Job job;
  job.name = "fragile";
  job.first_delay = 500;
  job.run = [&](Millis now) -> std::optional<Millis> {
    runs.emplace_back("fragile", now);
    if (++calls == 1) throw std::runtime_error("boom");
    if (calls == 2) throw 7;
    return std::nullopt;
  };
  scheduler.add(std::move(job));

  scheduler.advance(10000);
  EXPECT_THAT(times_of("fragile"), ElementsAre(500, 1500, 2500));
}

TEST_F(VirtualSchedulerTest, OneShotJobRunsOnceAndNothingRunsBeyondTheWindow) {
  Job once;
  once.name = "once";
  once.first_delay = 3000;
  once.run = [&](Millis now) -> std::optional<Millis> {
    runs.emplace_back("once", now);
    return std::nullopt;
  };
  scheduler.add(std::move(once));

  scheduler.advance(2999);
  EXPECT_THAT(runs, IsEmpty());
  scheduler.run_due();
  EXPECT_THAT(runs, IsEmpty());
  scheduler.advance(1);
  scheduler.advance(60000);
  EXPECT_THAT(runs, ElementsAre(Run{"once", 3000}));
}

}  // namespace
}  // namespace quorvel::runtime
