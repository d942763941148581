#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "engine/tracking/pending_stop.hpp"
#include "engine/snapshot_text.hpp"
#include "util/log.hpp"
#include "util/uuid.hpp"

namespace quorvel::test {
namespace {

std::vector<std::string> keys(const Json& j) {
  std::vector<std::string> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}

using SnapshotTest = EngineFixture;

TEST_F(SnapshotTest, SignedOutSnapshotHasEveryMemberInOrder) {
  const Json s = snapshot();
  EXPECT_EQ(keys(s), (std::vector<std::string>{
                         "signedIn", "user", "apiBase", "tracking", "projectId", "taskId", "sessionStartedAt",
                         "elapsedSessionSeconds", "todayTotalSeconds", "currentSlot", "idle", "sync",
                         "lastScreenshot", "inputMonitoring", "platform", "agentVersion", "policy", "notice",
                         "pendingStop", "storage", "onBreak", "deviceLink", "note", "trackingElsewhere",
                         "autostart", "update", "deviceSession", "limit", "windowTracking"}));
  EXPECT_EQ(keys(s["sync"]), (std::vector<std::string>{
                                 "online", "syncing", "authExpired", "lastSyncAt", "lastError", "queuedIntervals",
                                 "queuedScreenshots", "heldIntervals", "failingIntervals", "failedIntervals",
                                 "lastFailure", "clockDriftSeconds", "clockDriftFlagged"}));
  EXPECT_EQ(keys(s["policy"]),
            (std::vector<std::string>{"policy", "version", "applied", "appliedVersion", "requiresAcknowledgement",
                                      "acknowledgedVersion", "updateRequired", "minAgentVersion", "source",
                                      "serverSupported"}));
  EXPECT_EQ(keys(s["policy"]["policy"]),
            (std::vector<std::string>{"trackingEnabled", "screenshotsPerSlot", "screenshotsPerSlotMin",
                                      "screenshotBlur", "idleTimeoutSeconds", "recordActivity", "appTracking",
                                      "captureWindowTitles", "requireTask", "privateApps", "dailyLimitSeconds",
                                      "weeklyLimitSeconds", "siteDetail"}));
  EXPECT_EQ(keys(s["storage"]), (std::vector<std::string>{"capturingPaused", "reason", "message", "queuedBytes"}));
  EXPECT_EQ(keys(s["update"]), (std::vector<std::string>{"available", "deferred", "installing", "error"}));
  EXPECT_EQ(keys(s["inputMonitoring"]), (std::vector<std::string>{"available", "error", "countsMeasured", "source"}));
  EXPECT_EQ(keys(s["windowTracking"]), (std::vector<std::string>{"available", "error"}));

  EXPECT_EQ(s["signedIn"], false);
  EXPECT_TRUE(s["user"].is_null());
  EXPECT_TRUE(s["apiBase"].is_null());
  EXPECT_EQ(s["tracking"], false);
  EXPECT_EQ(s["platform"], "linux");
  EXPECT_EQ(s["agentVersion"], "1.3.0");
  EXPECT_EQ(s["todayTotalSeconds"], 0);
  for (const char* count : {"queuedIntervals", "queuedScreenshots", "heldIntervals", "failingIntervals", "failedIntervals"})
    EXPECT_EQ(s["sync"][count], 0) << count;
  EXPECT_EQ(s["policy"]["source"], "DEFAULTS");
  EXPECT_TRUE(s["policy"]["serverSupported"].is_null());
  EXPECT_EQ(s["deviceSession"], false);
  EXPECT_TRUE(s["limit"].is_null());
}

// A running timer set up directly in the state, as the timer would leave it.
engine::TrackingSession running(std::int64_t segment_start, bool record_activity,
                                std::optional<std::string> task = std::nullopt) {
  engine::TrackingSession t;
  t.interval_id = util::new_uuid_v4();
  t.project_id = "project-1";
  t.task_id = std::move(task);
  t.started_at = segment_start;
  t.slot_index = segment_start / 600;
  t.segment_start = segment_start;
  t.applied.policy.record_activity = record_activity;
  t.last_save = segment_start;
  return t;
}

TEST_F(SnapshotTest, CurrentSlotFiguresFollowTheSegment) {
  struct Case {
    const char* name;
    std::int64_t segment_offset;  // segment start relative to now
    bool record_activity;
    int key_presses;
    std::int64_t segment_seconds, active_seconds, percentage, keystrokes;
  };
  const std::int64_t now = now_s() + 125;  // 2 min 5 s into a slot
  const Case cases[] = {
      {"activity off, five seconds in", -5, false, 3, 5, 0, 0, 0},
      {"zero-length segment", 0, true, 0, 0, 0, 0, 0},
      {"clock behind the segment start", +30, true, 0, 0, 0, 0, 0},
      {"activity on, two active seconds of ten", -10, true, 4, 10, 2, 20, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clock->jump_wall(now * 1000 - clock->wall_ms());
    monitor->reset_slot(now);
    {
      auto s = engine->lock();
      s->session = test_session();
      s->tracking = running(now + c.segment_offset, c.record_activity);
      engine->monitor().set_counting(c.record_activity);
    }
    // Keys in two distinct seconds of the segment.
    for (int i = 0; i < c.key_presses; ++i) monitor->record_event(activity::InputKind::KeyPress, now - 1 - (i % 2));
    const Json slot = snapshot()["currentSlot"];
    EXPECT_EQ(slot["segmentSeconds"], c.segment_seconds);
    EXPECT_EQ(slot["activeSeconds"], c.active_seconds);
    EXPECT_EQ(slot["activityPercentage"], c.percentage);
    EXPECT_EQ(slot["keystrokesCount"], c.keystrokes);
    EXPECT_EQ(slot["activityTracked"], c.record_activity);
    EXPECT_EQ(slot["slotStartedAt"], "2027-01-15T08:00:00.000Z");
  }
}

TEST_F(SnapshotTest, RequireTaskWithoutTaskAnnouncesStopAtSlotEnd) {
  const std::int64_t now = now_s() + 61;
  clock->jump_wall(now * 1000 - clock->wall_ms());
  {
    auto s = engine->lock();
    s->session = test_session();
    s->tracking = running(now - 1, true);
    s->policy.policy.require_task = true;
  }
  const Json s = snapshot();
  EXPECT_EQ(s["tracking"], true);
  ASSERT_TRUE(s["pendingStop"].is_object());
  EXPECT_EQ(s["pendingStop"]["code"], "TASK_REQUIRED");
  EXPECT_EQ(s["pendingStop"]["at"], "2027-01-15T08:10:00.000Z");
  EXPECT_FALSE(s["pendingStop"].contains("settingsUrl"));
}

TEST(PendingStopTest, DecidedInOrderAndOnlyWhileTracking) {
  engine::EngineState s;
  EXPECT_FALSE(engine::pending_stop_notice(s, "at"));
  s.tracking = engine::TrackingSession{};
  EXPECT_FALSE(engine::pending_stop_notice(s, "at"));
  s.policy.policy.require_task = true;
  EXPECT_EQ(engine::pending_stop_notice(s, "at")->code, "TASK_REQUIRED");
  s.tracking->task_id = "task-1";
  EXPECT_FALSE(engine::pending_stop_notice(s, "at"));
  s.policy.policy.tracking_enabled = false;
  EXPECT_EQ(engine::pending_stop_notice(s, "at")->code, "TRACKING_DISABLED");
  s.account_suspended = "403 SUSPENDED";
  EXPECT_EQ(engine::pending_stop_notice(s, "at")->code, "ACCOUNT_SUSPENDED");
}

TEST_F(SnapshotTest, NoticeLeavesOutAbsentSettingsUrl) {
  {
    auto s = engine->lock();
    s->notice = engine::Notice{"LIMIT_REACHED", "You reached your daily limit of 8 h.", "2027-01-15T08:00:00.000Z", {}};
  }
  EXPECT_EQ(keys(snapshot()["notice"]), (std::vector<std::string>{"code", "message", "at"}));
  {
    auto s = engine->lock();
    s->notice->settings_url = "https://quorvel.example/settings";
  }
  EXPECT_EQ(snapshot()["notice"]["settingsUrl"], "https://quorvel.example/settings");
}

TEST_F(SnapshotTest, SignedInFiguresComeFromTheStore) {
  {
    auto s = engine->lock();
    s->session = test_session();
  }
  // Two closed intervals today, one still open, one of another employee.
  engine->store().with_lock([&](db::Connection& c) {
    const std::int64_t t = kStartWallMs;
    for (auto [id, emp, open, secs] : {std::tuple{"a", "user-1", 0, 300}, {"b", "user-1", 0, 120},
                                       {"c", "user-1", 1, 60}, {"d", "user-2", 0, 600}}) {
      ASSERT_TRUE(c.execute("INSERT INTO local_intervals (interval_id, employee_id, organization_id, project_id, "
                            "started_at, ended_at, total_seconds, active_seconds, idle_seconds, activity_percentage, "
                            "is_open, created_at) VALUES (?1, ?2, 'org-1', 'p', ?3, ?3, ?4, 0, 0, 0, ?5, 0)",
                            std::string(id), std::string(emp), t - 3'600'000, std::int64_t{secs},
                            std::int64_t{open})
                      .ok());
    }
  });
  {
    auto s = engine->lock();
    engine->refresh_figures(*s);
  }
  const Json s = snapshot();
  EXPECT_EQ(s["todayTotalSeconds"], 420);
  EXPECT_EQ(s["sync"]["queuedIntervals"], 2);
  EXPECT_EQ(s["signedIn"], true);
  EXPECT_EQ(s["deviceSession"], true);
  EXPECT_EQ(s["user"]["email"], "ada@example.com");
}

TEST_F(SnapshotTest, AnEventWithBadBytesIsSentWithThemReplaced) {
  LogCapture log(quorvel::log::engine());
  host->clear_events();
  engine->emit("quorvel://idle", Json{{"title", std::string("\xff\xfe")}});
  engine->emit("quorvel://idle", Json{{"idleSeconds", 1}});
  const auto events = host->events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(Json::parse(events[0].payload_json)["title"], "\uFFFD\uFFFD");
  EXPECT_EQ(events[1].payload_json, R"({"idleSeconds":1})");
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace quorvel::test

namespace quorvel::test {
namespace {

TEST(SnapshotTextTest, TheSplicedTextEqualsAPlainDumpAsTheScreenshotChanges) {
  engine::SnapshotText text;
  const Json shot1 = {{"capturedAt", "2027-01-15T08:00:00.000Z"}, {"thumbnailDataUrl", "data:image/webp;base64,AAAA"}};
  const Json shot2 = {{"capturedAt", "2027-01-15T08:03:00.000Z"}, {"thumbnailDataUrl", "data:image/webp;base64,BBBB"}};
  const Json snapshots[] = {
      {{"tracking", false}, {"lastScreenshot", nullptr}},
      {{"tracking", true}, {"lastScreenshot", shot1}, {"note", "quorvel-splice- \"quoted\""}},
      {{"tracking", true}, {"lastScreenshot", shot1}, {"note", "second tick"}},
      {{"tracking", true}, {"lastScreenshot", shot2}, {"note", nullptr}},
      {{"lastScreenshot", shot1}},
  };
  for (const Json& s : snapshots) EXPECT_EQ(text.dump(s), s.dump());
}

TEST_F(SnapshotTest, ATextWithBadBytesNeverSilencesTheTicks) {
  // A server's error page cut mid-character, or worse, kept as the last error.
  engine->lock()->sync.last_error = std::string("500: HTTP_ERROR \xE2\x80 caf\xC3");
  host->clear_events();
  scheduler->advance(3000);
  std::vector<Json> ticks;
  for (const auto& e : host->events()) {
    if (e.name == "quorvel://tick") ticks.push_back(Json::parse(e.payload_json));
  }
  ASSERT_EQ(ticks.size(), 4u);  // at 0, 1, 2 and 3 s
  EXPECT_EQ(ticks.back()["sync"]["lastError"], "500: HTTP_ERROR \uFFFD caf\uFFFD");
}

// The reason comes from the host on every snapshot, so a desktop that
// gains its window-in-front source later shows it at once.
TEST_F(SnapshotTest, WindowTrackingFollowsTheHost) {
  EXPECT_EQ(snapshot()["windowTracking"], (Json{{"available", true}, {"error", nullptr}}));
  const std::string why = "The Quorvel GNOME Shell extension is missing or disabled.";
  host->set_foreground_unavailable(why);
  EXPECT_EQ(snapshot()["windowTracking"], (Json{{"available", false}, {"error", why}}));
  host->set_foreground_unavailable(std::nullopt);
  EXPECT_EQ(snapshot()["windowTracking"]["available"], true);
}

}  // namespace
}  // namespace quorvel::test
