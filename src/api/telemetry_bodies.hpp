#pragma once
// What the agent sends to the telemetry and notes endpoints: members in their
// fixed order, times as RFC 3339 UTC with milliseconds, nulls where a member
// has no value and left out where the server expects no member.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/json.hpp"

namespace quorvel::api {

struct ScreenshotEntry {
  std::string screenshot_id;
  std::int64_t captured_at_ms = 0;
  std::string s3_object_key;
  std::int64_t monitor_index = 0;
  std::optional<std::string> active_window_title;
  std::optional<std::string> active_app_name;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t file_size_bytes = 0;
  bool blurred = false;
  std::optional<std::string> phash;  // sent only when it is 16 hexadecimal digits
};

struct IntervalUpload {
  std::string interval_id;
  std::string employee_id;
  std::string organization_id;
  std::string project_id;
  std::optional<std::string> task_id;
  std::int64_t started_at_ms = 0;
  std::int64_t ended_at_ms = 0;
  std::int64_t total_seconds = 0;
  std::int64_t active_seconds = 0;
  std::int64_t keystrokes_count = 0;
  std::int64_t mouse_clicks_count = 0;
  bool activity_tracked = true;
  std::int64_t kept_idle_seconds = 0;
  std::vector<ScreenshotEntry> screenshots;  // uploaded ones, in capture order
  Json apps = Json::array();                 // already fitted to the interval
  std::optional<std::string> policy_version;
  std::optional<std::string> device_id;
  std::optional<Json> sites;  // already fitted, without "Other"
  std::optional<Json> capture_skips;
};

// POST /telemetry/intervals. `sent_at_ms` is when the body is built.
Json interval_body(const IntervalUpload& interval, std::int64_t sent_at_ms);

// POST /telemetry/presigned-url.
Json presign_body(const std::string& interval_id, const std::string& screenshot_id, std::int64_t captured_at_ms,
                  std::int64_t monitor_index, std::int64_t file_size_bytes);

struct NoteUpload {
  std::int64_t started_at_ms = 0;
  std::int64_t ended_at_ms = 0;
  std::optional<std::string> project_id;
  std::optional<std::string> task_id;
  std::string body;
};

// PUT /notes/{note id}.
Json note_body(const NoteUpload& note);

struct HeartbeatReport {
  std::string employee_id;
  std::string organization_id;
  std::optional<std::string> project_id;
  std::optional<std::string> task_id;
  bool is_tracking = false;
  std::optional<std::string> current_window_title;
  std::optional<std::string> current_app_name;
  std::optional<std::int64_t> last_screenshot_captured_at_ms;
  std::optional<std::string> policy_version;
  bool on_break = false;
  std::optional<std::string> device_id;
};

// POST /telemetry/heartbeat. `now_ms` is when the body is built.
Json heartbeat_body(const HeartbeatReport& report, std::int64_t now_ms);

// round(100 * active / total), halves away from zero; 0 for an empty interval.
std::int64_t activity_percentage(std::int64_t active_seconds, std::int64_t total_seconds);

}  // namespace quorvel::api
