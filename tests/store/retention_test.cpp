// Start-up housekeeping: released holds, pruned accepted intervals, purged
// files of rejected ones.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "db/housekeeping.hpp"
#include "store_test_support.hpp"
#include "util/log.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;
using db::Connection;

constexpr std::int64_t kNow = 1'750'000'000;  // unix s
constexpr std::int64_t kDay = 86'400;

class RetentionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = open_store(dir_ / "q.sqlite3");
    ASSERT_TRUE(store_);
    failed_old_file_ = make_screenshot_file(dir_.path(), "failed-old", "s");
    failed_recent_file_ = make_screenshot_file(dir_.path(), "failed-recent", "s");
    store_->with_lock([&](Connection& c) {
      for (const auto& [id, synced_at] : {std::pair{"kept", kNow - 14 * kDay},
                                         std::pair{"pruned", kNow - 14 * kDay - 1}}) {
        insert_interval(c, {.id = id, .synced = 1, .synced_at = synced_at});
        insert_screenshot(c, {.id = std::string(id) + "-shot", .interval_id = id,
                              .file_path = "gone.webp", .file_deleted = 1});
        insert_sites(c, id);
      }
      insert_interval(c, {.id = "failed-old", .failed = 1, .failed_at = kNow - 7 * kDay - 1});
      insert_screenshot(c, {.id = "failed-old-shot", .interval_id = "failed-old",
                            .file_path = failed_old_file_});
      insert_interval(c, {.id = "failed-recent", .failed = 1, .failed_at = kNow - 7 * kDay});
      insert_screenshot(c, {.id = "failed-recent-shot", .interval_id = "failed-recent",
                            .file_path = failed_recent_file_});
      // Left held by a crash, one with and one without a grace deadline.
      insert_interval(c, {.id = "held", .held = 1, .hold_until = kNow - 60});
      insert_interval(c, {.id = "grace", .hold_until = kNow - 60});
      // Already accepted: the hold columns are history, not a pending decision.
      insert_interval(c, {.id = "accepted-held", .held = 1, .synced = 1, .synced_at = kNow});
    });
  }

  TempDir dir_;
  std::shared_ptr<db::LocalStore> store_;
  std::string failed_old_file_, failed_recent_file_;
};

TEST_F(RetentionTest, HousekeepingAppliesEachRetentionRuleAtItsEdge) {
  db::housekeeping(*store_, dir_ / "screenshots", kNow);

  EXPECT_EQ(count_rows(*store_, "local_intervals", "interval_id = 'kept'"), 1);
  EXPECT_EQ(count_rows(*store_, "local_screenshots", "interval_id = 'kept'"), 1);
  EXPECT_EQ(count_rows(*store_, "local_interval_sites", "interval_id = 'kept'"), 1);
  EXPECT_EQ(count_rows(*store_, "local_intervals", "interval_id = 'pruned'"), 0);
  EXPECT_EQ(count_rows(*store_, "local_screenshots", "interval_id = 'pruned'"), 0);
  EXPECT_EQ(count_rows(*store_, "local_interval_sites", "interval_id = 'pruned'"), 0);

  EXPECT_FALSE(fs::exists(failed_old_file_));
  EXPECT_FALSE(fs::exists(dir_ / "screenshots/failed-old"));
  EXPECT_EQ(count_rows(*store_, "local_intervals", "interval_id = 'failed-old' AND failed = 1"), 1);
  EXPECT_EQ(count_rows(*store_, "local_screenshots",
                       "screenshot_id = 'failed-old-shot' AND file_deleted = 1"),
            1);
  EXPECT_TRUE(fs::exists(failed_recent_file_));
  EXPECT_EQ(count_rows(*store_, "local_screenshots",
                       "screenshot_id = 'failed-recent-shot' AND file_deleted = 0"),
            1);

  EXPECT_EQ(count_rows(*store_, "local_intervals",
                       "interval_id IN ('held', 'grace') AND held = 0 AND hold_until IS NULL"),
            2);
  EXPECT_EQ(count_rows(*store_, "local_intervals", "interval_id = 'accepted-held' AND held = 1"),
            1);
}

TEST_F(RetentionTest, PurgeReturnsEachFileOnce) {
  auto first = store_->purge_failed_screenshot_files(kNow);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(*first, std::vector<std::string>{failed_old_file_});
  auto second = store_->purge_failed_screenshot_files(kNow);
  ASSERT_TRUE(second.ok());
  EXPECT_TRUE(second->empty());
  // Rows are only marked: removing the files is the caller's job, after the lock.
  EXPECT_TRUE(fs::exists(failed_old_file_));
}

TEST_F(RetentionTest, OneFailingStepDoesNotStopTheOthers) {
  store_->with_lock(
      [](Connection& c) { ASSERT_TRUE(c.exec("DROP TABLE local_interval_sites").ok()); });
  LogCapture log(log::db());
  db::housekeeping(*store_, dir_ / "screenshots", kNow);

  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "warning quorvel_desktop_lib::db: could not prune synced intervals: "
                             "no such table: local_interval_sites"});
  EXPECT_EQ(count_rows(*store_, "local_intervals", "interval_id = 'pruned'"), 1);
  EXPECT_EQ(count_rows(*store_, "local_intervals", "held = 1 AND synced = 0"), 0);
  EXPECT_FALSE(fs::exists(failed_old_file_));
}

}  // namespace
}  // namespace quorvel::test
