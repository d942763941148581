#include <algorithm>
#include <cassert>
#include <cmath>

#include "apps/usage_accumulator.hpp"
#include "engine/tracking/activity_tracking.hpp"
#include "engine/tracking/segment.hpp"

namespace quorvel::engine {
namespace {

std::int64_t percentage(std::int64_t active, std::int64_t total) {
  if (total < 1) return 0;
  return std::llround(static_cast<double>(active) * 100.0 / static_cast<double>(total));
}

}  // namespace

std::optional<std::string> segment_sites_json(const TrackingSession& t, std::int64_t total_seconds) {
  const AgentPolicy& policy = t.applied.policy;
  if (policy.app_tracking != "APPS_AND_SITES") return std::nullopt;
  return apps::usage_json(apps::build_usage_list(t.site_usage, total_seconds, policy.capture_window_titles));
}

db::IntervalRow segment_figures(const Engine& engine, const EngineState& s, const TrackingSession& t,
                                std::int64_t at, activity::ActivitySummary* read) {
  assert(t.slot_end() >= t.segment_start);
  const std::int64_t end = std::clamp(at, t.segment_start, t.slot_end());
  const std::int64_t total = end - t.segment_start;

  activity::ActivityMonitor& monitor = engine.monitor();
  const activity::ActivitySummary act = monitor.peek_segment(t.segment_start, end);
  if (read) *read = act;

  db::IntervalRow r;
  r.interval_id = t.interval_id;
  if (s.session) {
    r.employee_id = s.session->user.id;
    r.organization_id = s.session->user.organization_id;
  }
  r.project_id = t.project_id;
  r.task_id = t.task_id;
  r.started_at_ms = t.segment_start * 1000;
  r.ended_at_ms = end * 1000;
  r.total_seconds = total;
  r.activity_tracked = activity_tracked(t, monitor);
  if (r.activity_tracked) {
    r.active_seconds = std::min(total, act.active_seconds);
    r.keystrokes_count = act.keystrokes;
    r.mouse_clicks_count = act.mouse_clicks;
  }
  r.idle_seconds = total - r.active_seconds;
  r.activity_percentage = percentage(r.active_seconds, total);
  r.kept_idle_seconds = std::clamp<std::int64_t>(t.kept_idle_seconds, 0, total);
  if (t.applied.policy.app_tracking != "OFF") {
    r.apps_json =
        apps::usage_json(apps::build_usage_list(t.app_usage, total, t.applied.policy.capture_window_titles));
  }
  r.policy_version = t.applied.version;
  return r;
}

}  // namespace quorvel::engine
