#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/json.hpp"

namespace quorvel::engine {

// The organisation's recording settings. Defaults are what the agent records
// before the server has ever answered.
struct AgentPolicy {
  bool tracking_enabled = true;
  std::uint8_t screenshots_per_slot = 3;
  std::uint8_t screenshots_per_slot_min = 1;
  bool screenshot_blur = false;
  std::optional<std::int64_t> idle_timeout_seconds = 300;
  bool record_activity = true;
  std::string app_tracking = "APPS";  // "OFF", "APPS", "APPS_AND_SITES"
  bool capture_window_titles = true;
  bool require_task = false;
  std::vector<std::string> private_apps = default_private_apps();
  std::optional<std::int64_t> daily_limit_seconds;
  std::optional<std::int64_t> weekly_limit_seconds;
  std::string site_detail = "DOMAIN";  // "DOMAIN" or "FULL_URL"

  static std::vector<std::string> default_private_apps();
  bool operator==(const AgentPolicy&) const = default;
};

// All thirteen members, in their fixed order.
Json to_json(const AgentPolicy& policy);

enum class PolicySource { Defaults, Cache, Server };
const char* to_string(PolicySource source);

// The engine's policy record.
struct PolicyState {
  AgentPolicy policy;
  std::optional<std::string> employee_id;
  std::optional<std::string> policy_version;
  std::optional<std::int64_t> fetched_at_ms;
  std::optional<std::string> acknowledged_version;
  std::optional<std::string> min_agent_version;
  bool requires_acknowledgement = false;
  PolicySource source = PolicySource::Defaults;
  std::optional<bool> server_supported;

  static PolicyState defaults(std::optional<std::string> employee_id = std::nullopt) {
    PolicyState s;
    s.employee_id = std::move(employee_id);
    return s;
  }
};

}  // namespace quorvel::engine
