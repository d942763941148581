// Start-up repair of intervals a previous run left open.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/recovery.hpp"
#include "store_test_support.hpp"
#include "util/log.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;
using db::Connection;

constexpr std::int64_t kEnd = 1'700'000'300'000;  // last save of the open interval, unix ms

class RecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = open_store(dir_ / "q.sqlite3");
    ASSERT_TRUE(store_);
    const auto root = dir_.path();
    empty_a_ = make_screenshot_file(root, "empty", "a");
    empty_b_ = make_screenshot_file(root, "empty", "b");
    before_ = make_screenshot_file(root, "timed", "before");
    at_limit_ = make_screenshot_file(root, "timed", "at-limit");
    late_ = make_screenshot_file(root, "timed", "late");
    closed_late_ = make_screenshot_file(root, "closed", "late");
    store_->with_lock([&](Connection& c) {
      // Opened and never saved with any time.
      insert_interval(c, {.id = "empty", .total_seconds = 0, .is_open = 1});
      insert_screenshot(c, {.id = "a", .interval_id = "empty", .file_path = empty_a_});
      insert_screenshot(c, {.id = "b", .interval_id = "empty", .file_path = empty_b_});
      insert_sites(c, "empty");
      // Saved with 300 s, held for an idle decision when the run ended.
      insert_interval(c, {.id = "timed", .ended_at = kEnd, .total_seconds = 300, .is_open = 1,
                          .held = 1, .hold_until = 1'700'000'400});
      insert_screenshot(c, {.id = "before", .interval_id = "timed", .captured_at = kEnd - 5000,
                            .file_path = before_});
      insert_screenshot(c, {.id = "at-limit", .interval_id = "timed",
                            .captured_at = kEnd + 30000, .file_path = at_limit_});
      insert_screenshot(c, {.id = "late", .interval_id = "timed", .captured_at = kEnd + 30001,
                            .file_path = late_});
      insert_sites(c, "timed");
      // Closed properly: nothing to repair, even with no time and a late screenshot.
      insert_interval(c, {.id = "closed", .ended_at = kEnd, .total_seconds = 0});
      insert_screenshot(c, {.id = "closed-late", .interval_id = "closed",
                            .captured_at = kEnd + 90000, .file_path = closed_late_});
    });
  }

  TempDir dir_;
  std::shared_ptr<db::LocalStore> store_;
  std::string empty_a_, empty_b_, before_, at_limit_, late_, closed_late_;
};

TEST_F(RecoveryTest, RemovesEmptyIntervalsAndClosesTimedOnes) {
  LogCapture log(log::engine());
  auto recovered = db::recover_open_intervals(*store_, dir_ / "screenshots");
  ASSERT_TRUE(recovered.ok()) << recovered.error().message;
  EXPECT_EQ(*recovered, 1);
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "info quorvel_desktop_lib::engine: recovered 1 interval(s) left open "
                             "by a previous run"});

  // The interval without time is gone with everything that hung on it.
  EXPECT_EQ(count_rows(*store_, "local_intervals", "interval_id = 'empty'"), 0);
  EXPECT_EQ(count_rows(*store_, "local_interval_sites", "interval_id = 'empty'"), 0);
  EXPECT_EQ(count_rows(*store_, "local_screenshots", "interval_id = 'empty'"), 0);
  EXPECT_FALSE(fs::exists(empty_a_));
  EXPECT_FALSE(fs::exists(empty_b_));
  EXPECT_FALSE(fs::exists(dir_ / "screenshots/empty"));

  // The timed one is closed with its recorded time and without pending hold.
  EXPECT_EQ(count_rows(*store_, "local_intervals",
                       "interval_id = 'timed' AND is_open = 0 AND held = 0 AND hold_until IS NULL "
                       "AND total_seconds = 300 AND ended_at = " + std::to_string(kEnd)),
            1);
  EXPECT_EQ(count_rows(*store_, "local_interval_sites", "interval_id = 'timed'"), 1);
  auto kept = store_->with_lock([](Connection& c) {
    return c.query("SELECT screenshot_id FROM local_screenshots WHERE interval_id = 'timed' "
                   "ORDER BY screenshot_id");
  });
  ASSERT_TRUE(kept.ok());
  ASSERT_EQ(kept->size(), 2u);
  EXPECT_EQ((*kept)[0].text_at(0), "at-limit");
  EXPECT_EQ((*kept)[1].text_at(0), "before");
  EXPECT_TRUE(fs::exists(before_));
  EXPECT_TRUE(fs::exists(at_limit_));
  EXPECT_FALSE(fs::exists(late_));

  // Already closed rows are not the recovery's business.
  EXPECT_EQ(count_rows(*store_, "local_intervals", "interval_id = 'closed'"), 1);
  EXPECT_EQ(count_rows(*store_, "local_screenshots", "screenshot_id = 'closed-late'"), 1);
  EXPECT_TRUE(fs::exists(closed_late_));
}

TEST_F(RecoveryTest, SecondRunFindsNothingAndSaysNothing) {
  ASSERT_TRUE(db::recover_open_intervals(*store_, dir_ / "screenshots").ok());
  LogCapture log(log::engine());
  auto again = db::recover_open_intervals(*store_, dir_ / "screenshots");
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, 0);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(RecoveryTest, DatabaseErrorIsReturnedAndNoFileIsTouched) {
  store_->with_lock(
      [](Connection& c) { ASSERT_TRUE(c.exec("DROP TABLE local_interval_sites").ok()); });
  auto recovered = db::recover_open_intervals(*store_, dir_ / "screenshots");
  ASSERT_FALSE(recovered.ok());
  EXPECT_EQ(recovered.error().message, "no such table: local_interval_sites");
  // Files go only after every statement succeeded.
  EXPECT_TRUE(fs::exists(empty_a_));
  EXPECT_TRUE(fs::exists(late_));
}

TEST_F(RecoveryTest, RepairFailingHalfWayLeavesTheStoreAndTheFilesAsTheyWere) {
  // The last statement fails after the deletions before it have run.
  store_->with_lock([](Connection& c) {
    ASSERT_TRUE(c.exec("CREATE TRIGGER refuse_close BEFORE UPDATE OF is_open ON local_intervals "
                       "BEGIN SELECT RAISE(ABORT, 'disk went away'); END")
                    .ok());
  });
  const auto rows = [&] {
    return std::vector<std::int64_t>{count_rows(*store_, "local_intervals", "1"), count_rows(*store_, "local_screenshots", "1"),
                            count_rows(*store_, "local_interval_sites", "1"),
                            count_rows(*store_, "local_intervals", "is_open = 1")};
  };
  const std::vector<std::int64_t> before = rows();
  auto recovered = db::recover_open_intervals(*store_, dir_ / "screenshots");
  ASSERT_FALSE(recovered.ok());
  EXPECT_EQ(recovered.error().message, "disk went away");
  EXPECT_EQ(rows(), before);
  for (const auto& f : {empty_a_, empty_b_, before_, at_limit_, late_, closed_late_}) EXPECT_TRUE(fs::exists(f)) << f;

  // Once the cause is gone, the next start repairs as usual.
  store_->with_lock([](Connection& c) { ASSERT_TRUE(c.exec("DROP TRIGGER refuse_close").ok()); });
  EXPECT_EQ(db::recover_open_intervals(*store_, dir_ / "screenshots").value(), 1);
}

}  // namespace
}  // namespace quorvel::test
