#include "sync/heartbeat_report.hpp"

namespace quorvel::sync {

HeartbeatDraft draft_heartbeat(const engine::EngineState& s, const std::string& device_id) {
  HeartbeatDraft d;
  d.user_id = s.session->user.id;
  api::HeartbeatReport& r = d.report;
  r.employee_id = s.session->user.id;
  r.organization_id = s.session->user.organization_id;
  r.is_tracking = s.tracking.has_value();
  r.on_break = s.breaks.on_break.has_value();
  if (s.screenshots.last) r.last_screenshot_captured_at_ms = s.screenshots.last->captured_at_ms;
  if (!device_id.empty()) r.device_id = device_id;
  if (s.tracking) {
    const engine::TrackingSession& t = *s.tracking;
    r.project_id = t.project_id;
    r.task_id = t.task_id;
    r.policy_version = t.applied.version;
    const engine::AgentPolicy& p = t.applied.policy;
    if (p.app_tracking != "OFF") {
      d.sample = engine::SamplerSettings{p.app_tracking, p.capture_window_titles, p.site_detail, p.private_apps};
    }
  } else {
    r.policy_version = s.policy.policy_version;
  }
  return d;
}

void add_foreground(api::HeartbeatReport& r, const engine::SamplerSettings& settings,
                    const engine::ForegroundSample& sample) {
  r.current_app_name = sample.app;
  const bool hide_title = (!settings.private_apps.empty() && sample.is_private) || !settings.capture_window_titles;
  r.current_window_title = hide_title ? std::nullopt : sample.title;
}

}  // namespace quorvel::sync
