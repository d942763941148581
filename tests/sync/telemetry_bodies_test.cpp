// The bodies sent to the telemetry and notes endpoints, member by member.
#include <gtest/gtest.h>

#include "api/telemetry_bodies.hpp"

namespace quorvel::test {
namespace {

constexpr std::int64_t kT = 1'800'000'000'000;  // 2027-01-15T08:00:00.000Z

api::IntervalUpload interval() {
  api::IntervalUpload i;
  i.interval_id = "iv-1";
  i.employee_id = "emp-1";
  i.organization_id = "org-1";
  i.project_id = "proj-1";
  i.started_at_ms = kT;
  i.ended_at_ms = kT + 600'000;
  i.total_seconds = 600;
  i.active_seconds = 451;
  i.keystrokes_count = 90;
  i.mouse_clicks_count = 12;
  return i;
}

std::vector<std::string> keys(const Json& j) {
  std::vector<std::string> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}

TEST(TelemetryBodiesTest, AnIntervalInTheFixedOrderWithNullsAndOmissions) {
  api::IntervalUpload i = interval();
  api::ScreenshotEntry shot;
  shot.screenshot_id = "s-1";
  shot.captured_at_ms = kT + 1'234;
  shot.s3_object_key = "org-1/s-1.webp";
  shot.width = 1600;
  shot.height = 900;
  shot.file_size_bytes = 4242;
  shot.phash = "00ff00FF00ff00ff";
  i.screenshots = {shot};
  const Json j = api::interval_body(i, kT + 700'000);
  EXPECT_EQ(keys(j), (std::vector<std::string>{"intervalId", "employeeId", "organizationId", "projectId", "taskId",
                                               "startedAt", "endedAt", "totalSeconds", "activeSeconds", "idleSeconds",
                                               "activityPercentage", "keystrokesCount", "mouseClicksCount",
                                               "screenshots", "clientSentAtUtc", "activityTracked",
                                               "keptIdleSeconds", "apps"}));
  EXPECT_TRUE(j["taskId"].is_null());
  EXPECT_EQ(j["startedAt"], "2027-01-15T08:00:00.000Z");
  EXPECT_EQ(j["clientSentAtUtc"], "2027-01-15T08:11:40.000Z");
  EXPECT_EQ(j["idleSeconds"], 149);
  EXPECT_EQ(j["activityPercentage"], 75);
  const Json& s = j["screenshots"][0];
  EXPECT_EQ(keys(s), (std::vector<std::string>{"screenshotId", "capturedAt", "s3ObjectKey", "monitorIndex",
                                               "activeWindowTitle", "activeAppName", "width", "height",
                                               "fileSizeBytes", "blurred", "phash"}));
  EXPECT_EQ(s["capturedAt"], "2027-01-15T08:00:01.234Z");
  EXPECT_TRUE(s["activeWindowTitle"].is_null());

  i.policy_version = "v3";
  i.device_id = "dev-1";
  i.sites = Json::array({{{"appName", "example.org"}, {"seconds", 30}, {"sessions", 1}}});
  i.capture_skips = Json::array({{{"reason", "PRIVATE_APP"}, {"count", 2}}});
  const Json full = api::interval_body(i, kT);
  const auto full_keys = keys(full);
  EXPECT_EQ(std::vector<std::string>(full_keys.end() - 4, full_keys.end()),
            (std::vector<std::string>{"policyVersion", "deviceId", "sites", "captureSkips"}));
}

TEST(TelemetryBodiesTest, ActivityFiguresFollowTheRules) {
  struct Case {
    const char* name;
    bool tracked;
    std::int64_t total, active, kept;
    std::int64_t sent_active, sent_idle, percentage, keystrokes, kept_sent;
  };
  const Case cases[] = {
      {"75.17 rounds down", true, 600, 451, 0, 451, 149, 75, 90, 0},
      {"75.5 rounds up", true, 600, 453, 0, 453, 147, 76, 90, 0},
      {"activity off sends nothing of it", false, 600, 451, 0, 0, 600, 0, 0, 0},
      {"empty interval", true, 0, 0, 0, 0, 0, 0, 90, 0},
      {"kept idle beyond the total", true, 300, 100, 500, 100, 200, 33, 90, 300},
      {"negative kept idle", true, 300, 100, -5, 100, 200, 33, 90, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    api::IntervalUpload i = interval();
    i.activity_tracked = c.tracked;
    i.total_seconds = c.total;
    i.active_seconds = c.active;
    i.kept_idle_seconds = c.kept;
    const Json j = api::interval_body(i, kT);
    EXPECT_EQ(j["activeSeconds"], c.sent_active);
    EXPECT_EQ(j["idleSeconds"], c.sent_idle);
    EXPECT_EQ(j["activityPercentage"], c.percentage);
    EXPECT_EQ(j["keystrokesCount"], c.keystrokes);
    EXPECT_EQ(j["mouseClicksCount"], c.tracked ? 12 : 0);
    EXPECT_EQ(j["keptIdleSeconds"], c.kept_sent);
    EXPECT_EQ(j["activityTracked"], c.tracked);
  }
}

TEST(TelemetryBodiesTest, OnlyAHashOfSixteenHexDigitsIsSent) {
  for (const auto& [hash, sent] : std::vector<std::pair<std::string, bool>>{
           {"0123456789abcdef", true}, {"0123456789ABCDEF", true}, {"0123456789abcde", false},
           {"0123456789abcdeg", false}, {"0123456789abcdef0", false}}) {
    api::IntervalUpload i = interval();
    api::ScreenshotEntry s;
    s.phash = hash;
    i.screenshots = {s};
    EXPECT_EQ(api::interval_body(i, kT)["screenshots"][0].contains("phash"), sent) << hash;
  }
}

TEST(TelemetryBodiesTest, PresignNoteAndHeartbeat) {
  EXPECT_EQ(api::presign_body("iv-1", "s-1", kT, 1, 4096).dump(),
            R"({"intervalId":"iv-1","screenshotId":"s-1","capturedAt":"2027-01-15T08:00:00.000Z",)"
            R"("monitorIndex":1,"contentType":"image/webp","fileSizeBytes":4096})");
  // An end before the start is sent as the start.
  EXPECT_EQ(api::note_body({kT, kT - 5'000, "proj-1", std::nullopt, "Reviewing"}).dump(),
            R"({"startedAt":"2027-01-15T08:00:00.000Z","endedAt":"2027-01-15T08:00:00.000Z",)"
            R"("projectId":"proj-1","taskId":null,"body":"Reviewing","source":"TRACKER"})");

  api::HeartbeatReport stopped;
  stopped.employee_id = "emp-1";
  stopped.organization_id = "org-1";
  EXPECT_EQ(api::heartbeat_body(stopped, kT).dump(),
            R"({"employeeId":"emp-1","organizationId":"org-1","projectId":null,"taskId":null,)"
            R"("isTracking":false,"currentWindowTitle":null,"currentAppName":null,)"
            R"("clientTimestampUtc":"2027-01-15T08:00:00.000Z","lastScreenshotCapturedAt":null,)"
            R"("agentVersion":"1.3.0","platform":"linux","onBreak":false})");
  api::HeartbeatReport tracking = stopped;
  tracking.project_id = "proj-1";
  tracking.task_id = "task-1";
  tracking.is_tracking = true;
  tracking.current_app_name = "Firefox";
  tracking.last_screenshot_captured_at_ms = kT - 60'000;
  tracking.policy_version = "v3";
  tracking.device_id = "dev-1";
  EXPECT_EQ(api::heartbeat_body(tracking, kT).dump(),
            R"({"employeeId":"emp-1","organizationId":"org-1","projectId":"proj-1","taskId":"task-1",)"
            R"("isTracking":true,"currentWindowTitle":null,"currentAppName":"Firefox",)"
            R"("clientTimestampUtc":"2027-01-15T08:00:00.000Z","lastScreenshotCapturedAt":"2027-01-15T07:59:00.000Z",)"
            R"("agentVersion":"1.3.0","platform":"linux","policyVersion":"v3","onBreak":false,"deviceId":"dev-1"})");
}

}  // namespace
}  // namespace quorvel::test
