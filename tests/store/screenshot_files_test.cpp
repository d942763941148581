// Screenshot paths collected from rows, the files removed from disk, and the
// site rows deleted with their intervals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "db/screenshot_files.hpp"
#include "store_test_support.hpp"
#include "util/log.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;
using db::Connection;
using Paths = std::vector<std::string>;

TEST(RemoveScreenshotFiles, RemovesFilesAndTheFoldersTheyEmpty) {
  TempDir dir;
  const std::string lone = make_screenshot_file(dir.path(), "i1", "s1");
  const std::string first = make_screenshot_file(dir.path(), "i2", "s1");
  const std::string sibling = make_screenshot_file(dir.path(), "i2", "s2");
  LogCapture log(log::db());
  db::remove_screenshot_files({lone, first});
  EXPECT_FALSE(fs::exists(lone));
  EXPECT_FALSE(fs::exists(dir / "screenshots/i1"));
  EXPECT_FALSE(fs::exists(first));
  EXPECT_TRUE(fs::exists(sibling));
  EXPECT_TRUE(fs::exists(dir / "screenshots"));
  EXPECT_TRUE(log.lines().empty());
}

TEST(RemoveScreenshotFiles, MissingFileIsSilentAndItsEmptyFolderStillGoes) {
  TempDir dir;
  fs::create_directories(dir / "screenshots/i1");
  LogCapture log(log::db());
  db::remove_screenshot_files({(dir / "screenshots/i1/gone.webp").string()});
  EXPECT_FALSE(fs::exists(dir / "screenshots/i1"));
  EXPECT_TRUE(log.lines().empty());
}

TEST(RemoveScreenshotFiles, OtherFailuresAreLoggedAndTheRestCarriesOn) {
  TempDir dir;
  // A non-empty folder where the file should be cannot be deleted as a file.
  const fs::path blocked = dir / "screenshots/i1/s1.webp";
  fs::create_directories(blocked);
  std::ofstream(blocked / "inside") << "x";
  const std::string next = make_screenshot_file(dir.path(), "i2", "s1");
  LogCapture log(log::db());
  db::remove_screenshot_files({blocked.string(), next});
  EXPECT_EQ(log.lines(),
            Paths{"warning quorvel_desktop_lib::db: could not delete " + blocked.string() + ": " +
                  std::make_error_code(std::errc::directory_not_empty).message()});
  EXPECT_TRUE(fs::exists(blocked));
  EXPECT_FALSE(fs::exists(next));
}

class SharedOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = open_store(dir_ / "q.sqlite3");
    ASSERT_TRUE(store_);
    store_->with_lock([](Connection& c) {
      insert_interval(c, {.id = "a", .total_seconds = 10});
      insert_interval(c, {.id = "b", .total_seconds = 20});
      insert_screenshot(c, {.id = "a1", .interval_id = "a", .captured_at = 1, .file_path = "a1"});
      insert_screenshot(c, {.id = "a2", .interval_id = "a", .captured_at = 2, .file_path = "a2",
                            .file_deleted = 1});
      insert_screenshot(c, {.id = "b1", .interval_id = "b", .captured_at = 3, .file_path = "b1"});
      insert_sites(c, "a");
      insert_sites(c, "b");
    });
  }
  TempDir dir_;
  std::shared_ptr<db::LocalStore> store_;
};

TEST_F(SharedOperationsTest, CollectSkipsDeletedFilesAndTakesOneParameter) {
  struct Case {
    const char* condition;
    std::optional<db::Value> param;
    Paths expected;
  };
  const std::vector<Case> cases = {
      {"1 ORDER BY captured_at", std::nullopt, {"a1", "b1"}},
      {"interval_id = ?1", db::Value{std::string("a")}, {"a1"}},
      {"captured_at >= ?1", db::Value{std::int64_t{2}}, {"b1"}},
      {"interval_id = 'none'", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    auto paths = store_->collect_screenshot_files(c.condition, c.param);
    ASSERT_TRUE(paths.ok()) << paths.error().message;
    EXPECT_EQ(*paths, c.expected);
  }
  auto bad = store_->collect_screenshot_files("no_such_column = 1");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "no such column: no_such_column");
}

TEST_F(SharedOperationsTest, DeleteIntervalSitesMatchesIntervalsNotSites) {
  auto deleted = store_->delete_interval_sites("total_seconds > ?1", db::Value{std::int64_t{15}});
  ASSERT_TRUE(deleted.ok()) << deleted.error().message;
  EXPECT_EQ(*deleted, 1);
  EXPECT_EQ(count_rows(*store_, "local_interval_sites", "interval_id = 'a'"), 1);
  EXPECT_EQ(count_rows(*store_, "local_interval_sites", "interval_id = 'b'"), 0);
}

}  // namespace
}  // namespace quorvel::test
