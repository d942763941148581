#include "engine/tracking/session_policy.hpp"

#include <algorithm>

#include "util/text.hpp"

namespace quorvel::engine {
namespace {

int app_tracking_rank(const std::string& mode) {
  if (mode == "APPS_AND_SITES") return 2;
  if (mode == "APPS") return 1;
  return 0;
}

// Private-application entries compare as the matcher sees them.
std::string private_key(const std::string& entry) { return util::ascii_lower(util::trim_unicode(entry)); }

std::vector<std::string> union_of_private_apps(const std::vector<std::string>& previous,
                                               const std::vector<std::string>& current) {
  std::vector<std::string> merged = previous;
  std::vector<std::string> keys;
  keys.reserve(previous.size());
  for (const auto& p : previous) keys.push_back(private_key(p));
  for (const auto& c : current) {
    std::string key = private_key(c);
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
    keys.push_back(std::move(key));
    merged.push_back(c);
  }
  return merged;
}

// Equal in every member the stricter merge looks at.
bool same_recording(const AgentPolicy& a, const AgentPolicy& b) {
  return a.private_apps == b.private_apps && a.screenshot_blur == b.screenshot_blur &&
         a.record_activity == b.record_activity && a.capture_window_titles == b.capture_window_titles &&
         a.app_tracking == b.app_tracking && a.site_detail == b.site_detail &&
         a.screenshots_per_slot == b.screenshots_per_slot &&
         a.screenshots_per_slot_min == b.screenshots_per_slot_min;
}

}  // namespace

AppliedPolicy session_policy(const PolicyState& current, const AppliedPolicy* previous) {
  if (!previous || !current.requires_acknowledgement) return {current.policy, current.policy_version};

  const AgentPolicy& now = current.policy;
  const AgentPolicy& before = previous->policy;
  AgentPolicy merged = now;  // tracking, task, idle and limits come from the current policy
  merged.private_apps = union_of_private_apps(before.private_apps, now.private_apps);
  merged.screenshot_blur = before.screenshot_blur || now.screenshot_blur;
  merged.record_activity = before.record_activity && now.record_activity;
  merged.capture_window_titles = before.capture_window_titles && now.capture_window_titles;
  merged.app_tracking =
      app_tracking_rank(before.app_tracking) <= app_tracking_rank(now.app_tracking) ? before.app_tracking
                                                                                     : now.app_tracking;
  merged.site_detail = before.site_detail == "FULL_URL" && now.site_detail == "FULL_URL" ? "FULL_URL" : "DOMAIN";
  merged.screenshots_per_slot = std::min(before.screenshots_per_slot, now.screenshots_per_slot);
  merged.screenshots_per_slot_min =
      std::min({before.screenshots_per_slot_min, now.screenshots_per_slot_min, merged.screenshots_per_slot});

  const bool is_current = same_recording(merged, now);
  return {merged, is_current ? current.policy_version : previous->version};
}

}  // namespace quorvel::engine
