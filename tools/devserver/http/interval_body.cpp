#include "http/interval_body.hpp"

#include <cctype>
#include <cstdlib>

#include "util/uuid.hpp"

namespace quorvel::devserver {
namespace {

void read_usage_list(BodyReader& body, const Json& list, const std::string& name) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    BodyReader e = body.element(list[i], name + "[" + std::to_string(i) + "]");
    e.text("appName");
    if (e.integer("seconds") < 0)
      e.fail(name + "[" + std::to_string(i) + "].seconds", "must not be negative");
    e.integer("sessions");
    e.optional_text("windowTitle");
  }
}

bool is_hex16(const std::string& s) {
  if (s.size() != 16) return false;
  for (char c : s) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

IntervalUpload read_interval(BodyReader& body) {
  IntervalUpload u;
  u.interval_id = body.text("intervalId");
  if (body.ok() && !util::is_uuid(u.interval_id)) body.fail("intervalId", "must be a UUID");
  u.employee_id = body.text("employeeId");
  u.organization_id = body.text("organizationId");
  u.project_id = body.nonblank_text("projectId");
  u.task_id = body.nullable_text("taskId");
  u.started_at_ms = body.time("startedAt");
  u.ended_at_ms = body.time("endedAt");
  u.total_seconds = body.integer("totalSeconds");
  const std::int64_t active = body.integer("activeSeconds");
  const std::int64_t idle = body.integer("idleSeconds");
  const std::int64_t percent = body.integer("activityPercentage");
  const std::int64_t keys = body.integer("keystrokesCount");
  const std::int64_t clicks = body.integer("mouseClicksCount");

  const Json& shots = body.array("screenshots");
  for (std::size_t i = 0; i < shots.size(); ++i) {
    const std::string at = "screenshots[" + std::to_string(i) + "]";
    BodyReader s = body.element(shots[i], at);
    ScreenshotRef ref;
    ref.screenshot_id = s.text("screenshotId");
    if (body.ok() && !util::is_uuid(ref.screenshot_id))
      s.fail(at + ".screenshotId", "must be a UUID");
    s.time("capturedAt");
    ref.object_key = s.text("s3ObjectKey");
    if (s.integer("monitorIndex") < 0) s.fail(at + ".monitorIndex", "must not be negative");
    s.nullable_text("activeWindowTitle");
    s.nullable_text("activeAppName");
    s.integer("width");
    s.integer("height");
    s.integer("fileSizeBytes");
    s.boolean("blurred");
    // The agent leaves a malformed hash out instead of sending it.
    if (auto phash = s.optional_text("phash"); phash && !is_hex16(*phash)) {
      s.fail(at + ".phash", "must be 16 hexadecimal digits");
    }
    u.screenshots.push_back(std::move(ref));
  }
  u.client_sent_at_ms = body.time("clientSentAtUtc");
  body.boolean("activityTracked");
  const std::int64_t kept_idle = body.integer("keptIdleSeconds");
  read_usage_list(body, body.array("apps"), "apps");
  body.optional_text("policyVersion");
  body.optional_text("deviceId");
  if (const Json* sites = body.optional_array("sites")) read_usage_list(body, *sites, "sites");
  if (const Json* skips = body.optional_array("captureSkips")) {
    for (std::size_t i = 0; i < skips->size(); ++i) {
      const std::string at = "captureSkips[" + std::to_string(i) + "]";
      BodyReader e = body.element((*skips)[i], at);
      const std::string reason = e.text("reason");
      if (e.ok() && reason != "STORAGE_GUARD" && reason != "PRIVATE_APP" && reason != "BREAK") {
        e.fail(at + ".reason", "must be STORAGE_GUARD, PRIVATE_APP or BREAK");
      }
      e.integer("count");
    }
  }
  if (!body.ok()) return u;

  // The figures must agree with each other the way the agent computes them.
  const std::int64_t span_ms = u.ended_at_ms - u.started_at_ms;
  if (span_ms < 0) {
    body.fail("endedAt", "must not be before startedAt");
  } else if (u.total_seconds < 0 || std::llabs(u.total_seconds * 1000 - span_ms) > 1000) {
    body.fail("totalSeconds", "must match endedAt - startedAt");
  } else if (active < 0 || active > u.total_seconds) {
    body.fail("activeSeconds", "must lie between 0 and totalSeconds");
  } else if (idle != u.total_seconds - active) {
    body.fail("idleSeconds", "must be totalSeconds - activeSeconds");
  } else if (percent < 0 || percent > 100) {
    body.fail("activityPercentage", "must lie between 0 and 100");
  } else if (keys < 0 || clicks < 0) {
    body.fail(keys < 0 ? "keystrokesCount" : "mouseClicksCount", "must not be negative");
  } else if (kept_idle < 0 || kept_idle > u.total_seconds) {
    body.fail("keptIdleSeconds", "must lie between 0 and totalSeconds");
  }
  return u;
}

}  // namespace quorvel::devserver
