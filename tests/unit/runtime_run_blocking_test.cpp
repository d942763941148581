#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include "runtime/real_scheduler.hpp"
#include "runtime/virtual_scheduler.hpp"

namespace quorvel::runtime {
namespace {

using SchedulerFactory = std::function<std::unique_ptr<Scheduler>()>;

struct SchedulerKind {
  const char* name;
  SchedulerFactory make;
};

void PrintTo(const SchedulerKind& kind, std::ostream* os) { *os << kind.name; }

class RunBlockingTest : public ::testing::TestWithParam<SchedulerKind> {};

struct BlockingCase {
  const char* what;
  std::function<void()> fn;
  std::optional<std::string> expected;
};

TEST_P(RunBlockingTest, ReturnsNothingOrTheTextOfTheFailure) {
  auto scheduler = GetParam().make();
  int ran = 0;
  const BlockingCase cases[] = {
      {"returns", [&] { ++ran; }, std::nullopt},
      {"throws an exception", [] { throw std::runtime_error("disk is gone"); }, "disk is gone"},
      {"throws something else", [] { throw 42; }, "unknown failure"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scheduler->run_blocking(c.fn), c.expected) << c.what;
  }
  EXPECT_EQ(ran, 1);
  // The scheduler is still usable after a failure.
  EXPECT_EQ(scheduler->run_blocking([&] { ++ran; }), std::nullopt);
  EXPECT_EQ(ran, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Schedulers, RunBlockingTest,
    ::testing::Values(
        SchedulerKind{"virtual",
                      [] {
                        return std::make_unique<VirtualScheduler>(
                            std::make_shared<VirtualClock>(0));
                      }},
        SchedulerKind{"real", [] { return std::make_unique<RealScheduler>(2); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RealRunBlockingTest, RunsOnAWorkerThreadAndRefusesAfterStop) {
  RealScheduler scheduler(1);
  std::thread::id worker;
  EXPECT_EQ(scheduler.run_blocking([&] { worker = std::this_thread::get_id(); }), std::nullopt);
  EXPECT_NE(worker, std::this_thread::get_id());

  scheduler.stop();
  bool ran = false;
  EXPECT_TRUE(scheduler.run_blocking([&] { ran = true; }).has_value());
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace quorvel::runtime
