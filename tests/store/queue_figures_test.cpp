// Figures the engine reads from the queue: the snapshot's queue counts and
// the closed seconds in a time window.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "store_test_support.hpp"

namespace quorvel::test {
namespace {

using db::Connection;
using db::QueueStats;

class QueueFiguresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = open_store(dir_ / "q.sqlite3");
    ASSERT_TRUE(store_);
  }
  // Statements run by `f`, recorded through the connection's trace.
  template <typename F>
  std::vector<std::string> statements_of(F&& f) {
    std::vector<std::string> seen;
    store_->with_lock(
        [&](Connection& c) { c.set_trace([&](std::string_view sql) { seen.emplace_back(sql); }); });
    f();
    store_->with_lock([](Connection& c) { c.set_trace(nullptr); });
    return seen;
  }
  TempDir dir_;
  std::shared_ptr<db::LocalStore> store_;
};

TEST_F(QueueFiguresTest, SignedOutOrEmptyQueueIsAllZeroWithoutTheFailureLookup) {
  QueueStats stats{.queued_intervals = -1};
  auto ran = statements_of([&] { stats = store_->queue_stats(std::nullopt); });
  EXPECT_EQ(stats, QueueStats{});
  EXPECT_TRUE(ran.empty());

  ran = statements_of([&] { stats = store_->queue_stats("emp-1"); });
  EXPECT_EQ(stats, QueueStats{});
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_EQ(ran[0].find("SELECT (SELECT count(*)"), 0u);
}

TEST_F(QueueFiguresTest, CountsFollowEachRowsState) {
  store_->with_lock([](Connection& c) {
    insert_interval(c, {.id = "closed"});
    insert_screenshot(c, {.id = "c1", .interval_id = "closed"});
    insert_screenshot(c, {.id = "c2", .interval_id = "closed"});
    // Still recording: not queued yet, but its screenshots already wait.
    insert_interval(c, {.id = "open", .is_open = 1});
    insert_screenshot(c, {.id = "o1", .interval_id = "open"});
    insert_interval(c, {.id = "held", .held = 1});
    insert_interval(c, {.id = "failing", .sync_attempts = 3});
    insert_interval(c, {.id = "retrying", .sync_attempts = 2});
    insert_interval(c, {.id = "failed-old", .sync_attempts = 5, .failed = 1, .failed_at = 100,
                        .last_error = "older rejection"});
    insert_screenshot(c, {.id = "f1", .interval_id = "failed-old"});
    insert_interval(c, {.id = "failed-new", .failed = 1, .failed_at = 200,
                        .last_error = "interval overlaps another"});
    insert_interval(c, {.id = "accepted", .synced = 1, .synced_at = 50});
    insert_screenshot(c, {.id = "a1", .interval_id = "accepted"});
    insert_interval(c, {.id = "accepted-failed", .synced = 1, .synced_at = 50, .failed = 1,
                        .failed_at = 300, .last_error = "not this one"});
    insert_interval(c, {.id = "someone-else", .employee = "emp-2", .held = 1, .failed = 1,
                        .failed_at = 400, .last_error = "nor this one"});
  });
  const QueueStats expected{.queued_intervals = 4,    // closed, held, failing, retrying
                            .queued_screenshots = 3,  // c1, c2, o1
                            .held_intervals = 1,
                            .failing_intervals = 1,
                            .failed_intervals = 2,
                            .last_failure = "interval overlaps another"};
  std::vector<std::string> ran;
  QueueStats stats;
  ran = statements_of([&] { stats = store_->queue_stats("emp-1"); });
  EXPECT_EQ(stats, expected);
  EXPECT_EQ(ran.size(), 2u);
}

TEST_F(QueueFiguresTest, LastFailureIsAbsentWhenTheNewestHasNoText) {
  store_->with_lock([](Connection& c) {
    insert_interval(c, {.id = "old", .failed = 1, .failed_at = 100, .last_error = "text"});
    insert_interval(c, {.id = "new", .failed = 1, .failed_at = 200});
  });
  const QueueStats stats = store_->queue_stats("emp-1");
  EXPECT_EQ(stats.failed_intervals, 2);
  EXPECT_EQ(stats.last_failure, std::nullopt);
}

TEST_F(QueueFiguresTest, FailingCountQueryYieldsZeros) {
  store_->with_lock([](Connection& c) {
    insert_interval(c, {.id = "failed", .failed = 1, .failed_at = 1, .last_error = "x"});
    ASSERT_TRUE(c.exec("DROP TABLE local_screenshots").ok());
  });
  EXPECT_EQ(store_->queue_stats("emp-1"), QueueStats{});
}

TEST_F(QueueFiguresTest, ClosedSecondsCountClosedIntervalsStartingInTheWindow) {
  constexpr std::int64_t kStart = 1'700'000'000'000;
  constexpr std::int64_t kEnd = kStart + 86'400'000;
  store_->with_lock([&](Connection& c) {
    insert_interval(c, {.id = "at-start", .started_at = kStart, .total_seconds = 100});
    insert_interval(c, {.id = "inside", .started_at = kEnd - 1, .total_seconds = 20});
    insert_interval(c, {.id = "at-end", .started_at = kEnd, .total_seconds = 4000});
    insert_interval(c, {.id = "before", .started_at = kStart - 1, .total_seconds = 5000});
    insert_interval(c, {.id = "open", .started_at = kStart + 5, .total_seconds = 600,
                        .is_open = 1});
    insert_interval(c, {.id = "other", .employee = "emp-2", .started_at = kStart + 5,
                        .total_seconds = 700});
    // Accepted and failed intervals are still time worked.
    insert_interval(c, {.id = "accepted", .started_at = kStart + 9, .total_seconds = 3,
                        .synced = 1, .synced_at = 1});
  });
  auto seconds = store_->closed_seconds_between("emp-1", kStart, kEnd);
  ASSERT_TRUE(seconds.ok());
  EXPECT_EQ(*seconds, 123);
  auto nobody = store_->closed_seconds_between("emp-9", kStart, kEnd);
  ASSERT_TRUE(nobody.ok());
  EXPECT_EQ(*nobody, 0);
}

}  // namespace
}  // namespace quorvel::test
