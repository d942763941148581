#include "api/telemetry_bodies.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "util/rfc3339.hpp"
#include "util/version.hpp"

namespace quorvel::api {
namespace {

std::string time_text(std::int64_t unix_ms) { return util::format_rfc3339_ms(unix_ms, unix_ms); }

template <typename T>
Json or_null(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

bool is_phash(const std::string& text) {
  return text.size() == 16 &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

Json screenshot_entry(const ScreenshotEntry& s) {
  Json j = Json::object();
  j["screenshotId"] = s.screenshot_id;
  j["capturedAt"] = time_text(s.captured_at_ms);
  j["s3ObjectKey"] = s.s3_object_key;
  j["monitorIndex"] = s.monitor_index;
  j["activeWindowTitle"] = or_null(s.active_window_title);
  j["activeAppName"] = or_null(s.active_app_name);
  j["width"] = s.width;
  j["height"] = s.height;
  j["fileSizeBytes"] = s.file_size_bytes;
  j["blurred"] = s.blurred;
  if (s.phash && is_phash(*s.phash)) j["phash"] = *s.phash;
  return j;
}

}  // namespace

std::int64_t activity_percentage(std::int64_t active, std::int64_t total) {
  if (total < 1) return 0;
  return std::llround(static_cast<double>(active) * 100.0 / static_cast<double>(total));
}

Json interval_body(const IntervalUpload& i, std::int64_t sent_at_ms) {
  // Activity recorded under a policy that did not allow it is never sent.
  const std::int64_t active = i.activity_tracked ? i.active_seconds : 0;
  Json j = Json::object();
  j["intervalId"] = i.interval_id;
  j["employeeId"] = i.employee_id;
  j["organizationId"] = i.organization_id;
  j["projectId"] = i.project_id;
  j["taskId"] = or_null(i.task_id);
  j["startedAt"] = time_text(i.started_at_ms);
  j["endedAt"] = time_text(i.ended_at_ms);
  j["totalSeconds"] = i.total_seconds;
  j["activeSeconds"] = active;
  j["idleSeconds"] = i.total_seconds - active;
  j["activityPercentage"] = activity_percentage(active, i.total_seconds);
  j["keystrokesCount"] = i.activity_tracked ? i.keystrokes_count : 0;
  j["mouseClicksCount"] = i.activity_tracked ? i.mouse_clicks_count : 0;
  Json shots = Json::array();
  for (const ScreenshotEntry& s : i.screenshots) shots.push_back(screenshot_entry(s));
  j["screenshots"] = std::move(shots);
  j["clientSentAtUtc"] = time_text(sent_at_ms);
  j["activityTracked"] = i.activity_tracked;
  j["keptIdleSeconds"] = std::clamp<std::int64_t>(i.kept_idle_seconds, 0, std::max<std::int64_t>(i.total_seconds, 0));
  j["apps"] = i.apps;
  if (i.policy_version) j["policyVersion"] = *i.policy_version;
  if (i.device_id) j["deviceId"] = *i.device_id;
  if (i.sites) j["sites"] = *i.sites;
  if (i.capture_skips) j["captureSkips"] = *i.capture_skips;
  return j;
}

Json presign_body(const std::string& interval_id, const std::string& screenshot_id, std::int64_t captured_at_ms,
                  std::int64_t monitor_index, std::int64_t file_size_bytes) {
  Json j = Json::object();
  j["intervalId"] = interval_id;
  j["screenshotId"] = screenshot_id;
  j["capturedAt"] = time_text(captured_at_ms);
  j["monitorIndex"] = monitor_index;
  j["contentType"] = "image/webp";
  j["fileSizeBytes"] = file_size_bytes;
  return j;
}

Json note_body(const NoteUpload& n) {
  Json j = Json::object();
  j["startedAt"] = time_text(n.started_at_ms);
  j["endedAt"] = time_text(std::max(n.ended_at_ms, n.started_at_ms));
  j["projectId"] = or_null(n.project_id);
  j["taskId"] = or_null(n.task_id);
  j["body"] = n.body;
  j["source"] = "TRACKER";
  return j;
}

Json heartbeat_body(const HeartbeatReport& r, std::int64_t now_ms) {
  Json j = Json::object();
  j["employeeId"] = r.employee_id;
  j["organizationId"] = r.organization_id;
  j["projectId"] = or_null(r.project_id);
  j["taskId"] = or_null(r.task_id);
  j["isTracking"] = r.is_tracking;
  j["currentWindowTitle"] = or_null(r.current_window_title);
  j["currentAppName"] = or_null(r.current_app_name);
  j["clientTimestampUtc"] = time_text(now_ms);
  j["lastScreenshotCapturedAt"] =
      r.last_screenshot_captured_at_ms ? Json(time_text(*r.last_screenshot_captured_at_ms)) : Json(nullptr);
  j["agentVersion"] = kAgentVersion;
  j["platform"] = "linux";
  if (r.policy_version) j["policyVersion"] = *r.policy_version;
  j["onBreak"] = r.on_break;
  if (r.device_id) j["deviceId"] = *r.device_id;
  return j;
}

}  // namespace quorvel::api
