#include "engine/policy/policy_records.hpp"

#include <algorithm>

#include "util/json_fields.hpp"
#include "util/text.hpp"

namespace quorvel::engine {
namespace {

using util::fields::Error;

const Json* present(const Json& j, const char* name) {
  const auto it = j.find(name);
  return it == j.end() || it->is_null() ? nullptr : &*it;
}

Error problem(const char* name, const std::string& what) { return std::string("policy.") + name + ": " + what; }

Result<Unit, Error> read_bool(const Json& j, const char* name, bool& out) {
  const Json* v = present(j, name);
  if (!v) return ok_unit;
  if (!v->is_boolean()) return Err{problem(name, util::fields::invalid_type(*v, "a boolean"))};
  out = v->get<bool>();
  return ok_unit;
}

Result<Unit, Error> read_u8(const Json& j, const char* name, std::uint8_t& out) {
  const Json* v = present(j, name);
  if (!v) return ok_unit;
  if (!v->is_number_integer()) return Err{problem(name, util::fields::invalid_type(*v, "an integer from 0 to 255"))};
  const bool fits = v->is_number_unsigned() ? v->get<std::uint64_t>() <= 255
                                            : v->get<std::int64_t>() >= 0 && v->get<std::int64_t>() <= 255;
  if (!fits) return Err{problem(name, "integer " + v->dump() + " out of range for 0 to 255")};
  out = static_cast<std::uint8_t>(v->get<std::uint64_t>());
  return ok_unit;
}

// Missing or null keeps `out` (the member's default).
Result<Unit, Error> read_int64(const Json& j, const char* name, std::optional<std::int64_t>& out) {
  if (!present(j, name)) return ok_unit;
  auto v = util::fields::optional_int64(j, name);
  if (!v) return Err{"policy." + v.error()};
  out = *v;
  return ok_unit;
}

Result<Unit, Error> read_choice(const Json& j, const char* name, std::initializer_list<const char*> allowed,
                                std::string& out) {
  const Json* v = present(j, name);
  if (!v) return ok_unit;
  if (!v->is_string()) return Err{problem(name, util::fields::invalid_type(*v, "a string"))};
  const std::string text = v->get<std::string>();
  if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return text == a; })) {
    std::string list;
    for (const char* a : allowed) list += (list.empty() ? "" : ", ") + std::string("`") + a + "`";
    return Err{problem(name, "unknown variant `" + text + "`, expected one of " + list)};
  }
  out = text;
  return ok_unit;
}

Result<Unit, Error> read_strings(const Json& j, const char* name, std::vector<std::string>& out) {
  const Json* v = present(j, name);
  if (!v) return ok_unit;
  if (!v->is_array()) return Err{problem(name, util::fields::invalid_type(*v, "an array of strings"))};
  std::vector<std::string> items;
  for (const Json& e : *v) {
    if (!e.is_string()) return Err{problem(name, util::fields::invalid_type(e, "a string"))};
    items.push_back(e.get<std::string>());
  }
  out = std::move(items);
  return ok_unit;
}

}  // namespace

Result<AgentPolicy, std::string> parse_agent_policy(const Json& j) {
  if (!j.is_object()) return Err{"policy: " + util::fields::invalid_type(j, "an object")};
  AgentPolicy p;
  const Result<Unit, Error> steps[] = {
      read_bool(j, "trackingEnabled", p.tracking_enabled),
      read_u8(j, "screenshotsPerSlot", p.screenshots_per_slot),
      read_u8(j, "screenshotsPerSlotMin", p.screenshots_per_slot_min),
      read_bool(j, "screenshotBlur", p.screenshot_blur),
      read_int64(j, "idleTimeoutSeconds", p.idle_timeout_seconds),
      read_bool(j, "recordActivity", p.record_activity),
      read_choice(j, "appTracking", {"OFF", "APPS", "APPS_AND_SITES"}, p.app_tracking),
      read_bool(j, "captureWindowTitles", p.capture_window_titles),
      read_bool(j, "requireTask", p.require_task),
      read_strings(j, "privateApps", p.private_apps),
      read_int64(j, "dailyLimitSeconds", p.daily_limit_seconds),
      read_int64(j, "weeklyLimitSeconds", p.weekly_limit_seconds),
      read_choice(j, "siteDetail", {"DOMAIN", "FULL_URL"}, p.site_detail),
  };
  for (const auto& step : steps) {
    if (!step) return Err{step.error()};
  }
  return p;
}

Result<AgentConfigResponse, std::string> parse_agent_config_response(const Json& j) {
  if (!j.is_object()) return Err{util::fields::invalid_type(j, "an object")};
  AgentConfigResponse r;
  auto version = util::fields::required_string(j, "policyVersion");
  if (!version) return Err{version.error()};
  r.policy_version = std::move(version).value();
  if (!j.contains("policy")) return Err{std::string("missing field `policy`")};
  auto policy = parse_agent_policy(j["policy"]);
  if (!policy) return Err{policy.error()};
  r.policy = std::move(policy).value();
  auto ack = util::fields::required_bool(j, "requiresAcknowledgement");
  if (!ack) return Err{ack.error()};
  r.requires_acknowledgement = *ack;
  // Read only so that a malformed answer is refused as a whole.
  if (auto ts = util::fields::required_string(j, "serverTimestampUtc"); !ts) return Err{ts.error()};
  auto acked = util::fields::optional_string(j, "acknowledgedVersion");
  if (!acked) return Err{acked.error()};
  r.acknowledged_version = std::move(acked).value();
  auto min = util::fields::optional_string(j, "minAgentVersion");
  if (!min) return Err{min.error()};
  if (*min && !util::trim_unicode(**min).empty()) r.min_agent_version = std::move(min).value();
  return r;
}

}  // namespace quorvel::engine
