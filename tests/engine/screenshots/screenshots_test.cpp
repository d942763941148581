// Screenshots while the timer runs, on virtual time with simulated screens:
// how many a slot gets, files beside rows, what withholds a shot, what stops
// the timer, and the storage guard.
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "db/local_store.hpp"
#include "engine/screenshots/screenshot_queueing.hpp"
#include "engine/screenshots/storage_guard.hpp"
#include "support/webp_decode.hpp"
#include "engine/timer_fixture.hpp"
#include "util/log.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

struct StoredShot {
  std::string id, interval_id;
  std::int64_t captured_at = 0;
  std::int64_t monitor_index = 0;
  std::string file_path;
  std::int64_t width = 0, height = 0, size = 0;
  std::optional<std::string> app, title;
  bool blurred = false;
  std::optional<std::string> phash;
};

class ScreenshotTest : public TimerTest {
 protected:
  std::vector<StoredShot> shots() {
    return engine->store().with_lock([](db::Connection& c) {
      std::vector<StoredShot> out;
      auto rows = c.query(
          "SELECT screenshot_id, interval_id, captured_at, monitor_index, file_path, width, height, "
          "file_size_bytes, active_app_name, active_window_title, blurred, phash FROM local_screenshots "
          "ORDER BY captured_at, monitor_index");
      EXPECT_TRUE(rows.ok());
      for (const db::Row& r : rows.ok() ? *rows : std::vector<db::Row>{}) {
        out.push_back({*r.text_at(0), *r.text_at(1), r.int64_at(2), r.int64_at(3), *r.text_at(4), r.int64_at(5),
                       r.int64_at(6), r.int64_at(7), r.text_at(8), r.text_at(9), r.int64_at(10) == 1,
                       r.text_at(11)});
      }
      return out;
    });
  }
  std::optional<std::string> skips_of(const std::string& interval_id) {
    return engine->store().with_lock([&](db::Connection& c) -> std::optional<std::string> {
      auto row = c.query_row("SELECT capture_skips_json FROM local_intervals WHERE interval_id = ?1", interval_id);
      return row.ok() && row->has_value() ? (*row)->text_at(0) : std::nullopt;
    });
  }
  std::string interval_id() { return engine->lock()->tracking->interval_id; }
  void keep_active(std::int64_t seconds) {
    for (std::int64_t i = 0; i < seconds && tracking(); ++i) {
      input();
      advance(1);
    }
  }
  void set_shots(std::uint8_t max, std::uint8_t min) {
    set_policy([&](engine::PolicyState& p) {
      p.policy.screenshots_per_slot = max;
      p.policy.screenshots_per_slot_min = min;
    });
  }
  static std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

TEST_F(ScreenshotTest, EachSlotGetsThePolicysCountOfShotsOfEveryMonitor) {
  host->set_monitors({{320, 200, 0x336699}, {160, 120, 0xaa3300}});
  host->set_foreground({"Quarterly report", "Editor"});
  set_shots(3, 2);
  set_policy([](engine::PolicyState& p) { p.policy.screenshot_blur = true; });
  start_ok();  // 08:00:00, a slot boundary
  keep_active(6 * 600);
  ASSERT_TRUE(engine::stop_tracking(*engine).ok());

  const auto all = shots();
  std::map<std::int64_t, std::set<std::int64_t>> captures_by_slot;  // slot start -> capture times
  const std::regex hash("^[0-9a-f]{16}$");
  for (const StoredShot& s : all) {
    SCOPED_TRACE(s.file_path);
    const std::int64_t slot_start = s.captured_at / 600'000 * 600;
    captures_by_slot[slot_start].insert(s.captured_at);
    // Never within 15 s of the slot's edges (the tick may come up to 1 s late).
    EXPECT_GE(s.captured_at, (slot_start + 15) * 1000);
    EXPECT_LT(s.captured_at, (slot_start + 600 - 15 + 1) * 1000);
    EXPECT_EQ(fs::path(s.file_path), engine->screenshots_dir() / s.interval_id / (s.id + ".webp"));
    const auto bytes = read_file(s.file_path);
    EXPECT_EQ(static_cast<std::int64_t>(bytes.size()), s.size);
    const DecodedWebp picture = decode_webp(bytes);
    EXPECT_EQ(picture.width, s.width);
    EXPECT_EQ(picture.height, s.height);
    EXPECT_EQ(s.width, s.monitor_index == 0 ? 320 : 160);
    EXPECT_TRUE(s.blurred);
    EXPECT_TRUE(s.phash && std::regex_match(*s.phash, hash));
    EXPECT_EQ(s.app, "Editor");
    EXPECT_EQ(s.title, "Quarterly report");
  }
  ASSERT_EQ(captures_by_slot.size(), 6u);
  std::size_t captures = 0;
  for (const auto& [slot, times] : captures_by_slot) {
    EXPECT_GE(times.size(), 2u) << rfc(slot);
    EXPECT_LE(times.size(), 3u) << rfc(slot);
    captures += times.size();
  }
  EXPECT_EQ(all.size(), 2 * captures);

  const auto announced = events("quorvel://screenshot");
  ASSERT_EQ(announced.size(), captures);
  const Json last = snapshot()["lastScreenshot"];
  EXPECT_EQ(last, announced.back());
  EXPECT_EQ(last["monitorCount"], 2);
  EXPECT_EQ(last["activeAppName"], "Editor");
  EXPECT_EQ(last["blurred"], true);
  EXPECT_EQ(last["capturedAt"], util::format_rfc3339_ms(all.back().captured_at, 0));
  EXPECT_TRUE(last["thumbnailDataUrl"].get<std::string>().starts_with("data:image/"));
}

TEST_F(ScreenshotTest, WhatIsKeptOfTheWindowInFrontFollowsThePolicy) {
  struct Case {
    const char* app_tracking;
    bool titles;
    std::optional<std::string> app, title;
  };
  const Case cases[] = {{"APPS_AND_SITES", true, "Editor", "Quarterly report"},
                        {"APPS", false, "Editor", std::nullopt},
                        {"OFF", true, std::nullopt, std::nullopt}};
  host->set_foreground({"Quarterly report", "Editor"});
  set_shots(1, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.app_tracking);
    set_policy([&](engine::PolicyState& p) {
      p.policy.app_tracking = c.app_tracking;
      p.policy.capture_window_titles = c.titles;
    });
    start_ok();
    const std::string id = interval_id();
    keep_active(600);  // to the slot's end: its one shot
    ASSERT_TRUE(engine::stop_tracking(*engine).ok());
    std::vector<StoredShot> mine;
    for (const auto& s : shots()) {
      if (s.interval_id == id) mine.push_back(s);
    }
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].app, c.app);
    EXPECT_EQ(mine[0].title, c.title);
  }
}

TEST_F(ScreenshotTest, APrivateAppInFrontIsCountedAndNothingIsTaken) {
  host->set_foreground({"Vault", "KeePassXC"});
  set_shots(3, 3);
  start_ok();
  const std::string id = interval_id();
  keep_active(599);
  EXPECT_EQ(skips_of(id), R"([{"reason":"PRIVATE_APP","count":3}])");
  EXPECT_TRUE(shots().empty());
  EXPECT_TRUE(events("quorvel://screenshot").empty());
  EXPECT_FALSE(fs::exists(engine->screenshots_dir() / id));
  EXPECT_TRUE(snapshot()["lastScreenshot"].is_null());
}

class SeededScreenshotTest : public ScreenshotTest {
 protected:
  SeededScreenshotTest() { random = std::make_shared<util::SeededRandom>(11); }
};

TEST_F(SeededScreenshotTest, NothingIsTakenOrCountedWhileTheIdleQuestionIsOpen) {
  set_shots(3, 3);
  set_policy([](engine::PolicyState& p) { p.policy.idle_timeout_seconds = 60; });
  start_ok();
  const std::string id = interval_id();
  const std::vector<std::int64_t> moments = engine->lock()->screenshots.schedule->times;
  // No input from now on: the question comes after a minute.
  while (tracking() && snapshot()["idle"].is_null()) advance(1);
  ASSERT_TRUE(tracking());
  const std::int64_t asked_ms = clock->wall_ms();
  ASSERT_TRUE(std::any_of(moments.begin(), moments.end(), [&](std::int64_t t) { return t > asked_ms; }));
  advance(600);
  for (const auto& s : shots()) EXPECT_LT(s.captured_at, asked_ms);
  EXPECT_EQ(skips_of(id), std::nullopt);
}

TEST_F(ScreenshotTest, ACaptureThatBecomesImpossibleStopsTheTimer) {
  set_shots(3, 3);
  start_ok();
  keep_active(5);
  host->set_monitors({{320, 200, 0x000000}});  // black: capture is blocked
  const auto expected = host->probe_screen_capture();
  ASSERT_FALSE(expected.ok());
  keep_active(600);
  ASSERT_FALSE(tracking());
  const auto stopped = events("quorvel://stopped");
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_EQ(stopped[0]["code"], expected.error().code);
  EXPECT_EQ(stopped[0]["message"], expected.error().message);
  EXPECT_EQ(snapshot()["notice"]["code"], expected.error().code);
  const auto rows = intervals();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_FALSE(rows[0].is_open);
  EXPECT_EQ(rows[0].total_seconds, rows[0].ended_at - rows[0].started_at);
  EXPECT_TRUE(shots().empty());
}

TEST_F(ScreenshotTest, ShotsForAnIntervalNoLongerQueuedLeaveNoFile) {
  const engine::CaptureOutcome outcome{
      {{0, {'R', 'I', 'F', 'F'}, 10, 10, 1, false}, {1, {'R', 'I', 'F', 'F'}, 10, 10, 2, false}}, std::nullopt};
  engine::CaptureRequest request;
  request.interval_id = "accepted-meanwhile";
  EXPECT_EQ(engine::queue_captured_shots(*engine, request, {clock->wall_ms(), "Editor", "Doc"}, outcome), 0);
  EXPECT_TRUE(shots().empty());
  EXPECT_FALSE(fs::exists(engine->screenshots_dir() / "accepted-meanwhile"));
}

TEST(StorageStatus, PausesNearAFullQueueOrDiskAndResumesBelowTheLowerMark) {
  const engine::StorageLimits limits;  // 2 GiB
  const std::uint64_t percent = limits.queue_cap / 100;
  const std::optional<std::uint64_t> plenty = 50ull << 30;
  engine::StorageStatus full;
  full.capturing_paused = true;
  full.reason = "QUEUE_FULL";
  engine::StorageStatus disk_low;
  disk_low.capturing_paused = true;
  disk_low.reason = "DISK_LOW";
  struct Case {
    const char* what;
    std::uint64_t queued;
    std::optional<std::uint64_t> free;
    engine::StorageStatus current;
    std::optional<std::string> reason;
  };
  const Case cases[] = {
      {"96 %", 96 * percent, plenty, {}, "QUEUE_FULL"},
      {"exactly 95 %", 95 * percent, plenty, {}, "QUEUE_FULL"},
      {"92 % on the way up", 92 * percent, plenty, {}, std::nullopt},
      {"92 % on the way down", 92 * percent, plenty, full, "QUEUE_FULL"},
      {"exactly 90 % on the way down", 90 * percent, plenty, full, "QUEUE_FULL"},
      {"89 % on the way down", 89 * percent, plenty, full, std::nullopt},
      {"under 200 MB free", 0, 209'715'199, {}, "DISK_LOW"},
      {"a low disk before a full queue", 96 * percent, 1'000, {}, "DISK_LOW"},
      {"exactly 200 MB free", 0, 209'715'200, {}, std::nullopt},
      {"free space unknown", 0, std::nullopt, {}, std::nullopt},
      {"disk freed at 92 %", 92 * percent, plenty, disk_low, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto s = engine::decide_storage_status(c.queued, c.free, c.current, limits);
    EXPECT_EQ(s.reason, c.reason);
    EXPECT_EQ(s.capturing_paused, c.reason.has_value());
    EXPECT_EQ(s.message.has_value(), c.reason.has_value());
    EXPECT_EQ(s.queued_bytes, c.queued);
  }
  const auto paused = engine::decide_storage_status(1'932'735'240, plenty, full, limits);
  EXPECT_EQ(paused.message, "Screenshots are paused: 1843 MB are waiting to upload. Time is still tracked. "
                            "Connect to the internet so they can upload.");
  EXPECT_EQ(engine::decide_storage_status(0, 0, {}, limits).message,
            "Screenshots are paused because your disk is almost full (less than 200 MB free). Time is still "
            "tracked.");
}

class StorageGuardTest : public ScreenshotTest {
 protected:
  StorageGuardTest() { storage_limits.queue_cap = 10'000; }

  // A closed interval with unsent shots of these sizes, oldest first.
  std::vector<std::string> queue_old_shots(const std::vector<std::int64_t>& sizes) {
    std::vector<std::string> files;
    engine->store().with_lock([&](db::Connection& c) {
      insert_interval(c, {.id = "old", .employee = "user-1"});
      for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::string id = "old-" + std::to_string(i);
        files.push_back(make_screenshot_file(dir.path(), "old", id));
        insert_screenshot(c, {.id = id, .interval_id = "old", .captured_at = 1000 + static_cast<std::int64_t>(i),
                              .file_path = files.back(), .file_size_bytes = sizes[i]});
      }
    });
    return files;
  }
  Json storage() { return snapshot()["storage"]; }
};

TEST_F(StorageGuardTest, TrimsPausesCountsSkipsAndResumes) {
  const auto files = queue_old_shots({1500, 2400, 2400, 2400, 2400});  // 11100 bytes, over the cap
  set_shots(3, 3);
  LogCapture log(quorvel::log::engine());
  start_ok();  // the guard runs with the start
  EXPECT_FALSE(fs::exists(files[0]));
  EXPECT_TRUE(fs::exists(files[1]));
  const auto lines = log.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "warning quorvel_desktop_lib::engine: screenshot queue over 10000 bytes: dropped 1 oldest "
                      "unsent screenshot(s)"),
            lines.end());
  EXPECT_EQ(storage(), (Json{{"capturingPaused", true},
                             {"reason", "QUEUE_FULL"},
                             {"message",
                              "Screenshots are paused: 0 MB are waiting to upload. Time is still tracked. Connect "
                              "to the internet so they can upload."},
                             {"queuedBytes", 9600}}));

  // Paused: each due moment is one skip, and nothing is captured.
  const std::string id = interval_id();
  keep_active(599);
  EXPECT_EQ(skips_of(id), R"([{"reason":"STORAGE_GUARD","count":3}])");
  EXPECT_EQ(shots().size(), 4u);

  // Two shots uploaded: 4800 bytes, below 90 %, so the next guard run resumes.
  engine->store().with_lock([](db::Connection& c) {
    EXPECT_TRUE(c.execute("UPDATE local_screenshots SET uploaded = 1 WHERE screenshot_id IN ('old-1', 'old-2')"));
  });
  keep_active(30);
  EXPECT_EQ(storage()["capturingPaused"], false);
  EXPECT_EQ(storage()["queuedBytes"], 4800);
  keep_active(600);
  EXPECT_GT(shots().size(), 4u);
}

TEST_F(StorageGuardTest, ALowDiskPausesCapturingWhileTimeIsStillTracked) {
  set_shots(3, 3);
  host->set_free_disk(100ull << 20);
  start_ok();
  EXPECT_EQ(storage()["reason"], "DISK_LOW");
  keep_active(599);
  EXPECT_TRUE(shots().empty());
  EXPECT_EQ(skips_of(interval_id()), R"([{"reason":"STORAGE_GUARD","count":3}])");
  keep_active(61);
  EXPECT_EQ(intervals().front().total_seconds, 600);  // the slot before is whole
  host->set_free_disk(std::nullopt);  // cannot be measured: never pauses
  keep_active(30);
  EXPECT_EQ(storage()["capturingPaused"], false);
  EXPECT_TRUE(storage()["reason"].is_null());
}

}  // namespace
}  // namespace quorvel::test
