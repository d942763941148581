// The screenshot side of the queue: files written whole or not at all, rows
// beside them, skipped captures counted, the queue trimmed to its cap, and
// files no row names swept away at start-up.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "db/capture_skips.hpp"
#include "db/recovery.hpp"
#include "db/screenshot_files.hpp"
#include "db/screenshot_queue.hpp"
#include "db/screenshot_rows.hpp"
#include "store_test_support.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

TEST(CaptureSkips, CountsByReasonUpToAThousand) {
  struct Case {
    std::optional<std::string> stored;
    const char* reason;
    const char* expected;
  };
  const Case cases[] = {
      {std::nullopt, "PRIVATE_APP", R"([{"reason":"PRIVATE_APP","count":1}])"},
      {"not json", "PRIVATE_APP", R"([{"reason":"PRIVATE_APP","count":1}])"},
      {R"({"reason":"PRIVATE_APP"})", "STORAGE_GUARD", R"([{"reason":"STORAGE_GUARD","count":1}])"},
      {R"([{"reason":"BREAK","count":3}])", "PRIVATE_APP",
       R"([{"reason":"BREAK","count":3},{"reason":"PRIVATE_APP","count":1}])"},
      {R"([{"reason":"PRIVATE_APP","count":4},{"reason":"STORAGE_GUARD","count":2}])", "STORAGE_GUARD",
       R"([{"reason":"PRIVATE_APP","count":4},{"reason":"STORAGE_GUARD","count":3}])"},
      {R"([{"reason":"STORAGE_GUARD","count":999}])", "STORAGE_GUARD", R"([{"reason":"STORAGE_GUARD","count":1000}])"},
      {R"([{"reason":"STORAGE_GUARD","count":1000}])", "STORAGE_GUARD", R"([{"reason":"STORAGE_GUARD","count":1000}])"},
      {R"([{"reason":"STORAGE_GUARD","count":9223372036854775807}])", "STORAGE_GUARD",
       R"([{"reason":"STORAGE_GUARD","count":1000}])"},
      // A broken element is dropped, the good ones stay.
      {R"([{"count":2},{"reason":"BREAK","count":1}])", "BREAK", R"([{"reason":"BREAK","count":2}])"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(db::add_capture_skip(c.stored, c.reason), c.expected) << c.stored.value_or("NULL");
  }
}

TEST(CaptureSkips, OnlyIntervalsNotYetAcceptedAreCounted) {
  TempDir dir;
  auto store = open_store(dir / "q.sqlite3");
  store->with_lock([](db::Connection& c) {
    insert_interval(c, {.id = "queued"});
    insert_interval(c, {.id = "accepted", .synced = 1});
    for (const char* id : {"queued", "accepted", "unknown"}) {
      EXPECT_TRUE(db::record_capture_skip(c, id, db::kSkipPrivateApp).ok());
    }
    EXPECT_TRUE(db::record_capture_skip(c, "queued", db::kSkipPrivateApp).ok());
  });
  EXPECT_EQ(count_rows(*store, "local_intervals",
                       R"(interval_id = 'queued' AND capture_skips_json = '[{"reason":"PRIVATE_APP","count":2}]')"),
            1);
  EXPECT_EQ(count_rows(*store, "local_intervals", "interval_id = 'accepted' AND capture_skips_json IS NULL"), 1);
}

TEST(ScreenshotFile, IsWrittenOwnerOnlyAndWhole) {
  TempDir dir;
  const fs::path path = dir / "screenshots/interval-1/shot.webp";
  const std::vector<std::uint8_t> bytes(70'000, 0x5a);
  ASSERT_TRUE(db::write_screenshot_file(path, bytes).ok());
  EXPECT_EQ(fs::file_size(path), bytes.size());
  EXPECT_FALSE(fs::exists(path.string() + db::kPartialFileSuffix));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(path.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A folder that cannot be made (a file in its way): an error, nothing left.
  std::ofstream(dir / "blocker") << "x";
  auto failed = db::write_screenshot_file(dir / "blocker/i/shot.webp", bytes);
  ASSERT_FALSE(failed.ok());
  EXPECT_FALSE(failed.error().empty());
}

TEST(ScreenshotRows, AreQueuedOnlyForIntervalsNotYetAccepted) {
  TempDir dir;
  auto store = open_store(dir / "q.sqlite3");
  store->with_lock([](db::Connection& c) {
    insert_interval(c, {.id = "queued"});
    insert_interval(c, {.id = "accepted", .synced = 1});
    EXPECT_TRUE(*db::interval_takes_screenshots(c, "queued"));
    EXPECT_FALSE(*db::interval_takes_screenshots(c, "accepted"));
    EXPECT_FALSE(*db::interval_takes_screenshots(c, "unknown"));
    db::ScreenshotRow row{.screenshot_id = "s1", .interval_id = "queued", .captured_at_ms = 5, .monitor_index = 1,
                          .file_path = "p.webp", .width = 640, .height = 480, .file_size_bytes = 1234,
                          .active_window_title = std::nullopt, .active_app_name = "Editor", .blurred = true};
    ASSERT_TRUE(db::insert_screenshot(c, row).ok());
    ASSERT_TRUE(db::set_screenshot_hash(c, "s1", "00ff00ff00ff00ff").ok());
    // One id, one row.
    EXPECT_FALSE(db::insert_screenshot(c, row).ok());
  });
  EXPECT_EQ(count_rows(*store, "local_screenshots",
                       "screenshot_id = 's1' AND monitor_index = 1 AND width = 640 AND height = 480 AND "
                       "file_size_bytes = 1234 AND active_window_title IS NULL AND active_app_name = 'Editor' AND "
                       "blurred = 1 AND uploaded = 0 AND s3_object_key IS NULL AND phash = '00ff00ff00ff00ff'"),
            1);
}

TEST(ScreenshotQueue, CountsUnsentBytesAndTrimsTheOldestToTheCap) {
  TempDir dir;
  auto store = open_store(dir / "q.sqlite3");
  std::vector<std::string> files;
  store->with_lock([&](db::Connection& c) {
    insert_interval(c, {.id = "a"});
    insert_interval(c, {.id = "b"});
    insert_interval(c, {.id = "accepted", .synced = 1});
    // Oldest first: a1, b1, a2, b2; each 100 bytes.
    for (const auto& [interval, shot, at] : std::vector<std::tuple<std::string, std::string, std::int64_t>>{
             {"a", "a1", 10}, {"b", "b1", 20}, {"a", "a2", 30}, {"b", "b2", 40}}) {
      files.push_back(make_screenshot_file(dir.path(), interval, shot));
      insert_screenshot(c, {.id = shot, .interval_id = interval, .captured_at = at, .file_path = files.back(),
                            .file_size_bytes = 100});
    }
    // Neither counts nor goes: sent, already deleted, or accepted with its interval.
    insert_screenshot(c, {.id = "sent", .interval_id = "a", .captured_at = 1, .file_size_bytes = 100, .uploaded = 1});
    insert_screenshot(c, {.id = "gone", .interval_id = "a", .captured_at = 2, .file_deleted = 1, .file_size_bytes = 100});
    insert_screenshot(c, {.id = "old", .interval_id = "accepted", .captured_at = 3, .file_size_bytes = 100});
    EXPECT_EQ(*db::queued_screenshot_bytes(c), 400u);

    auto trimmed = db::trim_unsent_screenshots(c, 250);
    ASSERT_TRUE(trimmed.ok());
    EXPECT_EQ(trimmed->dropped, 2);
    EXPECT_EQ(trimmed->files, (std::vector<std::string>{files[0], files[1]}));
    EXPECT_EQ(*db::queued_screenshot_bytes(c), 200u);
    EXPECT_EQ(db::trim_unsent_screenshots(c, 250)->dropped, 0);
  });
  EXPECT_EQ(count_rows(*store, "local_screenshots", "screenshot_id IN ('a1', 'b1')"), 0);
  EXPECT_EQ(count_rows(*store, "local_screenshots"), 5);
}

TEST(StrayScreenshotFiles, GoAtStartUpWhileQueuedOnesStay) {
  TempDir dir;
  auto store = open_store(dir / "q.sqlite3");
  const std::string queued = make_screenshot_file(dir.path(), "i1", "kept");
  const std::string no_row = make_screenshot_file(dir.path(), "i1", "no-row");
  const std::string orphan_folder_file = make_screenshot_file(dir.path(), "i2", "lonely");
  const std::string partial = queued.substr(0, queued.size() - 5) + "-2.webp" + db::kPartialFileSuffix;
  std::ofstream(partial) << "half";
  store->with_lock([&](db::Connection& c) {
    insert_interval(c, {.id = "i1"});
    insert_screenshot(c, {.id = "kept", .interval_id = "i1", .file_path = queued});
  });
  auto removed = db::remove_stray_screenshot_files(*store, dir / "screenshots");
  ASSERT_TRUE(removed.ok());
  EXPECT_EQ(*removed, 3);
  EXPECT_TRUE(fs::exists(queued));
  EXPECT_FALSE(fs::exists(no_row));
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_FALSE(fs::exists(dir / "screenshots/i2"));
  EXPECT_TRUE(fs::exists(dir / "screenshots"));
  // Nothing to do on a clean folder, or none at all.
  EXPECT_EQ(*db::remove_stray_screenshot_files(*store, dir / "screenshots"), 0);
  EXPECT_EQ(*db::remove_stray_screenshot_files(*store, dir / "missing"), 0);
}

// The same data directory can reach the sweep under another spelling than the
// rows were written with: through a link, or relative to the working folder.
TEST(StrayScreenshotFiles, AQueuedFileStaysUnderAnySpellingOfItsFolder) {
  TempDir dir;
  fs::create_directories(dir / "real");
  fs::create_symlink(dir / "real", dir / "linked");
  const fs::path cwd = fs::current_path();
  struct Case {
    const char* name;
    fs::path rows_written_under;  // the data directory as the rows name it
    fs::path swept_under;         // ...and as the sweep is given it
  };
  const Case cases[] = {
      {"rows under the link, swept under the real folder", dir / "linked", dir / "real"},
      {"rows under the real folder, swept under the link", dir / "real", dir / "linked"},
      {"rows relative to the working folder", "real", dir / "real"},
  };
  fs::current_path(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir / "real/screenshots");
    fs::remove(dir / "real/q.sqlite3");
    auto store = open_store(dir / "real/q.sqlite3");
    const std::string queued = make_screenshot_file(c.rows_written_under, "i1", "kept");
    const std::string stray = make_screenshot_file(c.rows_written_under, "i1", "no-row");
    store->with_lock([&](db::Connection& conn) {
      insert_interval(conn, {.id = "i1"});
      insert_screenshot(conn, {.id = "kept", .interval_id = "i1", .file_path = queued});
    });
    auto removed = db::remove_stray_screenshot_files(*store, c.swept_under / "screenshots");
    ASSERT_TRUE(removed.ok());
    EXPECT_EQ(*removed, 1);
    EXPECT_TRUE(fs::exists(dir / "real/screenshots/i1/kept.webp"));
    EXPECT_FALSE(fs::exists(dir / "real/screenshots/i1/no-row.webp"));
  }
  fs::current_path(cwd);
}

}  // namespace
}  // namespace quorvel::test
