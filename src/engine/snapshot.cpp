// The StateSnapshot: every member always present, in a fixed order.
#include <algorithm>
#include <cmath>

#include "engine/agent_version.hpp"
#include "engine/engine.hpp"
#include "engine/limit_status.hpp"
#include "engine/pending_stop.hpp"
#include "util/local_time.hpp"
#include "util/rfc3339.hpp"

namespace quorvel::engine {

Json to_json(const Notice& n) {
  Json j = Json::object();
  j["code"] = n.code;
  j["message"] = n.message;
  j["at"] = n.at;
  if (n.settings_url) j["settingsUrl"] = *n.settings_url;
  return j;
}

const char* to_string(DeviceLinkStatus s) {
  switch (s) {
    case DeviceLinkStatus::Pending: return "PENDING";
    case DeviceLinkStatus::Denied: return "DENIED";
    case DeviceLinkStatus::Expired: return "EXPIRED";
    case DeviceLinkStatus::Failed: return "FAILED";
  }
  return "FAILED";
}

namespace {

template <typename T>
Json opt(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

std::int64_t percentage(std::int64_t active, std::int64_t total) {
  if (total < 1) return 0;
  return static_cast<std::int64_t>(std::llround(static_cast<double>(active) * 100.0 / static_cast<double>(total)));
}

Json policy_view(const EngineState& s) {
  const std::optional<AppliedPolicy> applied =
      s.tracking ? std::optional<AppliedPolicy>(s.tracking->applied) : std::nullopt;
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

}  // namespace

Json Engine::snapshot(EngineState& s) const {
  const std::int64_t now_ms = host_->wall_ms();
  const std::int64_t now = floor_div(now_ms, 1000);
  auto time_s = [&](std::int64_t unix_s) { return util::format_rfc3339_s(unix_s, now_ms); };
  auto time_ms = [&](std::int64_t unix_ms) { return util::format_rfc3339_ms(unix_ms, now_ms); };

  Json j = Json::object();
  j["signedIn"] = s.session.has_value();
  j["user"] = s.session ? to_json(s.session->user) : Json(nullptr);
  j["apiBase"] = s.session ? Json(s.session->api_base) : Json(nullptr);
  j["tracking"] = s.tracking.has_value();

  Json current_slot = nullptr;
  Json pending_stop = nullptr;
  std::int64_t elapsed = 0;
  std::int64_t today = s.today_closed_seconds;
  if (s.tracking) {
    const TrackingSession& t = *s.tracking;
    const std::int64_t segment_end = std::clamp(now, t.segment_start, std::max(t.segment_start, t.slot_end()));
    const std::int64_t segment_seconds = segment_end - t.segment_start;
    activity::ActivitySummary act;
    if (t.activity_tracked()) act = monitor_->peek_segment(t.segment_start, segment_end);
    const std::int64_t active = std::min(segment_seconds, act.active_seconds);
    current_slot = Json{{"slotStartedAt", time_s(t.slot_index * 600)},
                        {"segmentSeconds", segment_seconds},
                        {"activeSeconds", active},
                        {"activityPercentage", percentage(active, segment_seconds)},
                        {"keystrokesCount", act.keystrokes},
                        {"mouseClicksCount", act.mouse_clicks},
                        {"activityTracked", t.activity_tracked()}};
    elapsed = now - t.started_at;
    today += segment_seconds;
    if (auto notice = pending_stop_notice(s, time_s(t.slot_end()))) pending_stop = to_json(*notice);
  }
  j["projectId"] = s.tracking ? Json(s.tracking->project_id) : Json(nullptr);
  j["taskId"] = s.tracking ? opt(s.tracking->task_id) : Json(nullptr);
  j["sessionStartedAt"] = s.tracking ? Json(time_s(s.tracking->started_at)) : Json(nullptr);
  j["elapsedSessionSeconds"] = elapsed;
  j["todayTotalSeconds"] = today;
  j["currentSlot"] = std::move(current_slot);

  if (s.idle) {
    j["idle"] = Json{{"idleSince", time_s(s.idle->idle_since)},
                     {"idleSeconds", std::max<std::int64_t>(now - s.idle->idle_since, 0)},
                     {"autoStopAt", time_s(s.idle->auto_stop_at)}};
  } else {
    j["idle"] = nullptr;
  }

  j["sync"] = Json{{"online", s.sync.online},
                   {"syncing", s.sync.syncing},
                   {"authExpired", s.sync.auth_expired},
                   {"lastSyncAt", s.sync.last_sync_at_ms ? Json(time_ms(*s.sync.last_sync_at_ms)) : Json(nullptr)},
                   {"lastError", opt(s.sync.last_error)},
                   {"queuedIntervals", s.queue.queued_intervals},
                   {"queuedScreenshots", s.queue.queued_screenshots},
                   {"heldIntervals", s.queue.held_intervals},
                   {"failingIntervals", s.queue.failing_intervals},
                   {"failedIntervals", s.queue.failed_intervals},
                   {"lastFailure", opt(s.queue.last_failure)},
                   {"clockDriftSeconds", s.sync.clock_drift_seconds},
                   {"clockDriftFlagged", s.sync.clock_drift_flagged}};

  if (s.last_screenshot) {
    const LastScreenshot& l = *s.last_screenshot;
    j["lastScreenshot"] = Json{{"capturedAt", time_ms(l.captured_at_ms)},
                               {"thumbnailDataUrl", opt(l.thumbnail_data_url)},
                               {"monitorCount", l.monitor_count},
                               {"activeAppName", opt(l.active_app_name)},
                               {"blurred", l.blurred}};
  } else {
    j["lastScreenshot"] = nullptr;
  }

  const activity::MonitorStatus input = monitor_->status();
  j["inputMonitoring"] = Json{{"available", input.available}, {"error", opt(input.error)}};
  j["platform"] = kPlatform;
  j["agentVersion"] = kAgentVersion;
  j["policy"] = policy_view(s);
  j["notice"] = s.notice ? to_json(*s.notice) : Json(nullptr);
  j["pendingStop"] = std::move(pending_stop);
  j["storage"] = Json{{"capturingPaused", s.storage.capturing_paused},
                      {"reason", opt(s.storage.reason)},
                      {"message", opt(s.storage.message)},
                      {"queuedBytes", s.storage.queued_bytes}};
  if (s.on_break) {
    j["onBreak"] = Json{{"since", time_s(s.on_break->since)},
                        {"projectId", s.on_break->project_id},
                        {"taskId", opt(s.on_break->task_id)}};
  } else {
    j["onBreak"] = nullptr;
  }
  if (s.device_link) {
    const DeviceLink& d = *s.device_link;
    j["deviceLink"] = Json{{"userCode", d.user_code},
                           {"verificationUri", d.verification_uri},
                           {"verificationUriComplete", d.verification_uri_complete},
                           {"expiresAt", d.expires_at},
                           {"status", to_string(d.status)},
                           {"message", opt(d.message)}};
  } else {
    j["deviceLink"] = nullptr;
  }
  j["note"] = opt(s.note);
  j["trackingElsewhere"] =
      s.tracking_elsewhere
          ? Json{{"deviceName", s.tracking_elsewhere->device_name}, {"since", s.tracking_elsewhere->since}}
          : Json(nullptr);
  j["autostart"] = opt(host_->autostart_enabled());
  j["update"] = Json{{"available", opt(s.update.available)},
                     {"deferred", s.update.deferred},
                     {"installing", s.update.installing},
                     {"error", opt(s.update.error)}};
  j["deviceSession"] = s.session.has_value() && s.session->device_row_id.has_value();

  const auto status =
      compute_limit_status(s.limits, now, util::local_day_window_s(now), util::local_week_window_s(now));
  j["limit"] = limit_to_json(status, s.limits);
  return j;
}

}  // namespace quorvel::engine
