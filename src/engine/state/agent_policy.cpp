#include "engine/state/agent_policy.hpp"

namespace quorvel::engine {

std::vector<std::string> AgentPolicy::default_private_apps() {
  return {"1Password", "Bitwarden", "Dashlane", "Enpass", "KeePass", "KeePassXC",
          "Keychain Access", "LastPass", "title:*online banking*", "title:*netbanking*"};
}

namespace {
Json optional_int(const std::optional<std::int64_t>& v) { return v ? Json(*v) : Json(nullptr); }
}  // namespace

Json to_json(const AgentPolicy& p) {
  Json j = Json::object();
  j["trackingEnabled"] = p.tracking_enabled;
  j["screenshotsPerSlot"] = p.screenshots_per_slot;
  j["screenshotsPerSlotMin"] = p.screenshots_per_slot_min;
  j["screenshotBlur"] = p.screenshot_blur;
  j["idleTimeoutSeconds"] = optional_int(p.idle_timeout_seconds);
  j["recordActivity"] = p.record_activity;
  j["appTracking"] = p.app_tracking;
  j["captureWindowTitles"] = p.capture_window_titles;
  j["requireTask"] = p.require_task;
  j["privateApps"] = p.private_apps;
  j["dailyLimitSeconds"] = optional_int(p.daily_limit_seconds);
  j["weeklyLimitSeconds"] = optional_int(p.weekly_limit_seconds);
  j["siteDetail"] = p.site_detail;
  return j;
}

const char* to_string(PolicySource s) {
  switch (s) {
    case PolicySource::Defaults: return "DEFAULTS";
    case PolicySource::Cache: return "CACHE";
    case PolicySource::Server: return "SERVER";
  }
  return "DEFAULTS";
}

}  // namespace quorvel::engine
