// Screenshot paths collected from rows, the files removed from disk, and the
// site rows deleted with their intervals.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "db/recovery.hpp"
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
  db::remove_screenshot_files(dir / "screenshots", {lone, first});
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
  db::remove_screenshot_files(dir / "screenshots", {(dir / "screenshots/i1/gone.webp").string()});
  EXPECT_FALSE(fs::exists(dir / "screenshots/i1"));
  EXPECT_TRUE(log.lines().empty());
}

TEST(RemoveScreenshotFiles, RefusalsAreLoggedAndTheRestCarriesOn) {
  TempDir dir;
  // A non-empty folder where the file should be is not a file to delete.
  const fs::path blocked = dir / "screenshots/i1/s1.webp";
  fs::create_directories(blocked);
  std::ofstream(blocked / "inside") << "x";
  const std::string next = make_screenshot_file(dir.path(), "i2", "s1");
  LogCapture log(log::db());
  db::remove_screenshot_files(dir / "screenshots", {blocked.string(), next});
  EXPECT_EQ(log.lines(), Paths{"warning quorvel_desktop_lib::db: refused to delete " + blocked.string() +
                               ": not a regular file"});
  EXPECT_TRUE(fs::exists(blocked / "inside"));
  EXPECT_FALSE(fs::exists(next));
}

// Paths read from a damaged queue may name anything: only a regular file
// inside the screenshots folder, reached without a link, is deleted.
TEST(RemoveScreenshotFiles, DeletesOnlyRegularFilesInsideTheScreenshotsFolder) {
  struct Case {
    const char* name;
    std::string path;        // relative to the data directory, unless absolute
    std::string survivor;    // what must still exist afterwards ("" when nothing)
    std::string refusal;     // the logged reason ("" when deleted silently)
  };
  const std::vector<Case> cases = {
      {"a file outside", "outside.txt", "outside.txt", "outside the screenshots folder"},
      {"the data directory's queue", "q.sqlite3", "q.sqlite3", "outside the screenshots folder"},
      {"a link inside to a file outside", "screenshots/i1/link.webp", "outside.txt", "not a regular file"},
      {"a folder", "screenshots/i1/folder.webp", "screenshots/i1/folder.webp", "not a regular file"},
      {"a dot-dot path", "screenshots/i1/../../outside.txt", "outside.txt", "not a path the agent writes"},
      {"a dot-dot path back inside", "screenshots/../screenshots/i1/s1.webp", "screenshots/i1/s1.webp",
       "not a path the agent writes"},
      {"a relative path", "@screenshots/i1/s1.webp", "screenshots/i1/s1.webp", "not a path the agent writes"},
      {"a file under a linked folder", "screenshots/linked/s1.webp", "elsewhere/s1.webp",
       "outside the screenshots folder"},
      {"the screenshots folder itself", "screenshots", "screenshots/i1/s1.webp", "outside the screenshots folder"},
      {"a good file", "screenshots/i1/s1.webp", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::ofstream(dir / "outside.txt") << "keep";
    std::ofstream(dir / "q.sqlite3") << "keep";
    make_screenshot_file(dir.path(), "i1", "s1");
    fs::create_directories(dir / "screenshots/i1/folder.webp");
    fs::create_symlink(dir / "outside.txt", dir / "screenshots/i1/link.webp");
    fs::create_directories(dir / "elsewhere");
    std::ofstream(dir / "elsewhere/s1.webp") << "keep";
    fs::create_directory_symlink(dir / "elsewhere", dir / "screenshots/linked");

    const std::string path = c.path.starts_with('@') ? c.path.substr(1) : (dir / c.path).string();
    LogCapture log(log::db());
    db::remove_screenshot_files(dir / "screenshots", {path});
    if (c.refusal.empty()) {
      EXPECT_TRUE(log.lines().empty());
      EXPECT_FALSE(fs::exists(path));
    } else {
      EXPECT_EQ(log.lines(),
                Paths{"warning quorvel_desktop_lib::db: refused to delete " + path + ": " + c.refusal});
      EXPECT_TRUE(fs::exists(dir / c.survivor));
    }
    EXPECT_EQ(fs::read_symlink(dir / "screenshots/i1/link.webp"), dir / "outside.txt");
    EXPECT_TRUE(fs::exists(dir / "outside.txt"));
    EXPECT_TRUE(fs::exists(dir / "elsewhere/s1.webp"));
  }
}

// The image goes through a temporary file beside it; whatever happens, no
// temporary file stays, and one a killed process left is swept at start-up.
TEST(WriteScreenshotFile, LeavesNoTemporaryFileAndTheSweepFindsAStrayOne) {
  TempDir dir;
  const fs::path folder = dir / "screenshots/i1";
  const std::vector<std::uint8_t> bytes(1000, 0x5a);
  ASSERT_TRUE(db::write_screenshot_file(folder / "s1.webp", bytes).ok());
  fs::create_directories(folder / "s2.webp");
  std::ofstream(folder / "s2.webp/inside") << "x";
  auto failed = db::write_screenshot_file(folder / "s2.webp", bytes);
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(failed.error().starts_with("rename ")) << failed.error();
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Paths{"s1.webp", "s2.webp"}));

  // What a write killed between its temporary file and the rename leaves.
  const fs::path stray = folder / (std::string("s3.webp.x1Y2z3") + db::kPartialFileSuffix);
  std::ofstream(stray) << "half";
  fs::remove_all(folder / "s2.webp");
  auto store = open_store(dir / "q.sqlite3");
  ASSERT_TRUE(store);
  store->with_lock([&](Connection& c) {
    insert_interval(c, {.id = "i1", .total_seconds = 10});
    insert_screenshot(c, {.id = "s1", .interval_id = "i1", .captured_at = 1, .file_path = (folder / "s1.webp").string()});
  });
  auto swept = db::remove_stray_screenshot_files(*store, dir / "screenshots");
  ASSERT_TRUE(swept.ok());
  EXPECT_EQ(*swept, 1);
  EXPECT_FALSE(fs::exists(stray));
  EXPECT_TRUE(fs::exists(folder / "s1.webp"));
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
