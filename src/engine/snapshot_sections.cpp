#include "engine/snapshot_sections.hpp"

#include <algorithm>
#include <cmath>

#include "engine/policy/agent_version.hpp"
#include "engine/limits/limit_status.hpp"
#include "engine/tracking/activity_tracking.hpp"
#include "engine/tracking/pending_stop.hpp"
#include "util/local_time.hpp"
#include "util/rfc3339.hpp"
#include "util/slot_math.hpp"

namespace quorvel::engine {
namespace {

template <typename T>
Json opt(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

std::int64_t percentage(std::int64_t active, std::int64_t total) {
  if (total < 1) return 0;
  return static_cast<std::int64_t>(
      std::llround(static_cast<double>(active) * 100.0 / static_cast<double>(total)));
}

}  // namespace

SnapshotClock::SnapshotClock(std::int64_t wall_ms)
    : now_ms(wall_ms), now_s(util::floor_div(wall_ms, 1000)) {}
std::string SnapshotClock::seconds(std::int64_t unix_s) const {
  return util::format_rfc3339_s(unix_s, now_ms);
}
std::string SnapshotClock::millis(std::int64_t unix_ms) const {
  return util::format_rfc3339_ms(unix_ms, now_ms);
}

void add_account_section(Json& j, const EngineState& s) {
  j["signedIn"] = s.session.has_value();
  j["user"] = s.session ? to_json(s.session->user) : Json(nullptr);
  j["apiBase"] = s.session ? Json(s.session->api_base) : Json(nullptr);
}

void add_timer_section(Json& j, const EngineState& s, const activity::ActivityMonitor& monitor,
                       const SnapshotClock& clock) {
  j["tracking"] = s.tracking.has_value();
  if (!s.tracking) {
    j["projectId"] = nullptr;
    j["taskId"] = nullptr;
    j["sessionStartedAt"] = nullptr;
    j["elapsedSessionSeconds"] = 0;
    j["todayTotalSeconds"] = s.today_closed_seconds;
    j["currentSlot"] = nullptr;
    return;
  }
  const TrackingSession& t = *s.tracking;
  // A wall clock that ran back past the segment start shows an empty segment.
  const std::int64_t segment_end =
      std::clamp(clock.now_s, t.segment_start, std::max(t.segment_start, t.slot_end()));
  const std::int64_t segment_seconds = segment_end - t.segment_start;
  activity::ActivitySummary act;
  const bool tracked = activity_tracked(t, monitor);
  if (tracked) act = monitor.peek_segment(t.segment_start, segment_end);
  const std::int64_t active = std::min(segment_seconds, act.active_seconds);

  j["projectId"] = t.project_id;
  j["taskId"] = opt(t.task_id);
  j["sessionStartedAt"] = clock.seconds(t.started_at);
  j["elapsedSessionSeconds"] = clock.now_s - t.started_at;
  j["todayTotalSeconds"] = s.today_closed_seconds + segment_seconds;
  j["currentSlot"] = Json{{"slotStartedAt", clock.seconds(util::slot_start(t.slot_index))},
                          {"segmentSeconds", segment_seconds},
                          {"activeSeconds", active},
                          {"activityPercentage", percentage(active, segment_seconds)},
                          {"keystrokesCount", act.keystrokes},
                          {"mouseClicksCount", act.mouse_clicks},
                          {"activityTracked", tracked}};
}

Json idle_section(const EngineState& s, const SnapshotClock& clock) {
  if (!s.idle) return nullptr;
  return Json{{"idleSince", clock.seconds(s.idle->idle_since)},
              {"idleSeconds", std::max<std::int64_t>(clock.now_s - s.idle->idle_since, 0)},
              {"autoStopAt", clock.seconds(s.idle->auto_stop_at)}};
}

Json sync_section(const EngineState& s, const SnapshotClock& clock) {
  const SyncStatus& sync = s.sync;
  return Json{
      {"online", sync.online},
      {"syncing", sync.syncing},
      {"authExpired", sync.auth_expired},
      {"lastSyncAt", sync.last_sync_at_ms ? Json(clock.millis(*sync.last_sync_at_ms)) : Json(nullptr)},
      {"lastError", opt(sync.last_error)},
      {"queuedIntervals", s.queue.queued_intervals},
      {"queuedScreenshots", s.queue.queued_screenshots},
      {"heldIntervals", s.queue.held_intervals},
      {"failingIntervals", s.queue.failing_intervals},
      {"failedIntervals", s.queue.failed_intervals},
      {"lastFailure", opt(s.queue.last_failure)},
      {"clockDriftSeconds", sync.clock_drift_seconds},
      {"clockDriftFlagged", sync.clock_drift_flagged}};
}

Json last_screenshot_section(const ScreenshotState& screenshots, const SnapshotClock& clock) {
  if (!screenshots.last) return nullptr;
  const LastScreenshot& l = *screenshots.last;
  return Json{{"capturedAt", clock.millis(l.captured_at_ms)},
              {"thumbnailDataUrl", opt(l.thumbnail_data_url)},
              {"monitorCount", l.monitor_count},
              {"activeAppName", opt(l.active_app_name)},
              {"blurred", l.blurred}};
}

Json input_monitoring_section(const activity::MonitorStatus& status) {
  return Json{{"available", status.available},
              {"error", opt(status.error)},
              {"countsMeasured", status.counts_measured},
              {"source", opt(status.source)}};
}

Json window_tracking_section(const std::optional<std::string>& unavailable) {
  return Json{{"available", !unavailable.has_value()}, {"error", opt(unavailable)}};
}

Json policy_section(const EngineState& s) {
  const AppliedPolicy* applied = s.tracking ? &s.tracking->applied : nullptr;
  Json j = Json::object();
  j["policy"] = to_json(s.policy.policy);
  j["version"] = opt(s.policy.policy_version);
  j["applied"] = applied ? to_json(applied->policy) : Json(nullptr);
  j["appliedVersion"] = applied ? opt(applied->version) : Json(nullptr);
  j["requiresAcknowledgement"] = s.policy.requires_acknowledgement;
  j["acknowledgedVersion"] = opt(s.policy.acknowledged_version);
  j["updateRequired"] = update_required(s.policy);
  j["minAgentVersion"] = opt(s.policy.min_agent_version);
  j["source"] = to_string(s.policy.source);
  j["serverSupported"] = opt(s.policy.server_supported);
  return j;
}

Json pending_stop_section(const EngineState& s, const SnapshotClock& clock) {
  if (!s.tracking) return nullptr;
  const auto notice = pending_stop_notice(s, clock.seconds(s.tracking->slot_end()));
  return notice ? to_json(*notice) : Json(nullptr);
}

Json storage_section(const StorageStatus& storage) {
  return Json{{"capturingPaused", storage.capturing_paused},
              {"reason", opt(storage.reason)},
              {"message", opt(storage.message)},
              {"queuedBytes", storage.queued_bytes}};
}

Json break_section(const BreakState& breaks, const SnapshotClock& clock) {
  if (!breaks.on_break) return nullptr;
  return Json{{"since", clock.seconds(breaks.on_break->since)},
              {"projectId", breaks.on_break->project_id},
              {"taskId", opt(breaks.on_break->task_id)}};
}

Json device_link_section(const std::optional<DeviceLink>& link) {
  if (!link) return nullptr;
  return Json{{"userCode", link->user_code},
              {"verificationUri", link->verification_uri},
              {"verificationUriComplete", link->verification_uri_complete},
              {"expiresAt", link->expires_at},
              {"status", to_string(link->status)},
              {"message", opt(link->message)}};
}

Json tracking_elsewhere_section(const std::optional<TrackingElsewhere>& elsewhere) {
  if (!elsewhere) return nullptr;
  return Json{{"deviceName", elsewhere->device_name}, {"since", elsewhere->since}};
}

Json update_section(const UpdateStatus& update) {
  return Json{{"available", opt(update.available)},
              {"deferred", update.deferred},
              {"installing", update.installing},
              {"error", opt(update.error)}};
}

Json limit_section(LimitAccounting& limits, const SnapshotClock& clock) {
  const std::int64_t now = clock.now_s;
  const auto status = compute_limit_status(limits, now, util::local_day_window_s(now),
                                           util::local_week_window_s(now));
  return limit_to_json(status, limits);
}

}  // namespace quorvel::engine
