// The StateSnapshot: every member always present, in a fixed order.
#include <algorithm>

#include "engine/engine.hpp"
#include "engine/snapshot_sections.hpp"

namespace quorvel::engine {

Json Engine::snapshot(EngineState& s) const {
  const SnapshotClock clock(host_->wall_ms());
  Json j = Json::object();
  add_account_section(j, s);
  add_timer_section(j, s, *monitor_, clock);
  j["idle"] = idle_section(s, clock);
  j["sync"] = sync_section(s, clock);
  j["lastScreenshot"] = last_screenshot_section(s.screenshots, clock);
  j["inputMonitoring"] = input_monitoring_section(monitor_->status());
  j["platform"] = kPlatform;
  j["agentVersion"] = kAgentVersion;
  j["policy"] = policy_section(s);
  j["notice"] = s.notice ? to_json(*s.notice) : Json(nullptr);
  j["pendingStop"] = pending_stop_section(s, clock);
  j["storage"] = storage_section(s.storage);
  j["onBreak"] = break_section(s.breaks, clock);
  j["deviceLink"] = device_link_section(s.device_link);
  j["note"] = s.tracking && s.tracking->note ? Json(s.tracking->note->body) : Json(nullptr);
  j["trackingElsewhere"] = tracking_elsewhere_section(s.tracking_elsewhere);
  const std::optional<bool> autostart = host_->autostart_enabled();
  j["autostart"] = autostart ? Json(*autostart) : Json(nullptr);
  j["update"] = update_section(s.update);
  j["deviceSession"] = s.session.has_value() && s.session->device_row_id.has_value();
  // The open segment as it is now: a segment just closed is in the store's
  // figures already and must not count twice.
  s.limits.live_seconds = s.tracking ? std::max<std::int64_t>(clock.now_s - s.tracking->segment_start, 0) : 0;
  j["limit"] = limit_section(s.limits, clock);
  j["windowTracking"] = window_tracking_section(host_->foreground_unavailable());
  return j;
}

Json Engine::status_snapshot(const EngineState& s) const {
  const SnapshotClock clock(host_->wall_ms());
  Json j = Json::object();
  add_account_section(j, s);
  add_timer_section(j, s, *monitor_, clock);
  j["onBreak"] = break_section(s.breaks, clock);
  return j;
}

}  // namespace quorvel::engine
