#include "state/scenario.hpp"

#include "server_clock.hpp"
#include "util/rfc3339.hpp"

namespace quorvel::devserver {
namespace {

using Error = std::string;

Result<std::int64_t, Error> positive_int(const Json& v, const std::string& name) {
  if (!v.is_number_integer() || v.get<std::int64_t>() < 1) {
    return Err{name + " must be a positive integer"};
  }
  return v.get<std::int64_t>();
}

Result<std::optional<std::string>, Error> optional_text(const Json& j, const char* name) {
  if (!j.contains(name) || j[name].is_null()) return std::optional<std::string>{};
  if (!j[name].is_string()) return Err{std::string(name) + " must be a string"};
  return std::optional<std::string>{j[name].get<std::string>()};
}

Result<LimitScenario, Error> limit_from_json(const Json& j) {
  if (!j.is_object()) return Err{Error("limit must be an object or null")};
  LimitScenario l;
  if (!j.contains("kind") || !j["kind"].is_string())
    return Err{Error("limit.kind must be a string")};
  l.kind = j["kind"];
  if (!j.contains("limitSeconds") || !j["limitSeconds"].is_number_integer()) {
    return Err{Error("limit.limitSeconds must be an integer")};
  }
  l.limit_seconds = j["limitSeconds"];
  if (j.contains("usedSeconds")) {
    if (!j["usedSeconds"].is_number_integer())
      return Err{Error("limit.usedSeconds must be an integer")};
    l.used_seconds = j["usedSeconds"];
  }
  for (const char* name : {"windowStart", "windowEnd"}) {
    if (!j.contains(name) || j[name].is_null()) continue;
    const auto ms =
        j[name].is_string() ? util::parse_rfc3339_ms(j[name].get<std::string>()) : std::nullopt;
    if (!ms) return Err{"limit." + std::string(name) + " must be an RFC 3339 time"};
    (std::string_view(name) == "windowStart" ? l.window_start_ms : l.window_end_ms) = *ms;
  }
  if (l.window_start_ms.has_value() != l.window_end_ms.has_value()) {
    return Err{Error("limit.windowStart and limit.windowEnd go together")};
  }
  return l;
}

Result<std::vector<BudgetStop>, Error> budget_stops_from_json(const Json& j) {
  if (!j.is_array()) return Err{Error("budgetStops must be an array")};
  std::vector<BudgetStop> out;
  for (const Json& e : j) {
    if (!e.is_object() || !e.contains("projectId") || !e["projectId"].is_string() ||
        !e.contains("budgetId") || !e["budgetId"].is_string()) {
      return Err{Error("budgetStops entries need string projectId and budgetId")};
    }
    out.push_back({e["projectId"], e["budgetId"]});
  }
  return out;
}

Result<ElsewhereScenario, Error> elsewhere_from_json(const Json& j) {
  if (!j.is_object() || !j.contains("deviceName") || !j["deviceName"].is_string()) {
    return Err{Error("trackingElsewhere needs a string deviceName")};
  }
  ElsewhereScenario e;
  e.device_name = j["deviceName"];
  if (j.contains("since")) {
    if (!j["since"].is_string()) return Err{Error("trackingElsewhere.since must be a string")};
    e.since = j["since"];
  } else {
    e.since = rfc3339(now_ms());
  }
  return e;
}

// Applies one member to `s`; the caller works on a copy so a failure changes nothing.
Result<Unit, Error> apply_member(Scenario& s, const std::string& key, const Json& v) {
  auto flag = [&](bool& target) -> Result<Unit, Error> {
    if (!v.is_boolean()) return Err{key + " must be true or false"};
    target = v.get<bool>();
    return ok_unit;
  };
  auto seconds = [&](std::int64_t& target) -> Result<Unit, Error> {
    auto n = positive_int(v, key);
    if (!n) return Err{n.error()};
    target = *n;
    return ok_unit;
  };
  if (key == "deviceSessions") return flag(s.device_sessions);
  if (key == "browserSignIn") return flag(s.browser_sign_in);
  if (key == "policyEndpoint") return flag(s.policy_endpoint);
  if (key == "suspended") return flag(s.suspended);
  if (key == "tokenLifetimeSeconds") return seconds(s.lifetimes.access_seconds);
  if (key == "refreshTokenLifetimeSeconds") return seconds(s.lifetimes.refresh_seconds);
  if (key == "presignTtlSeconds") return seconds(s.presign_ttl_seconds);
  if (key == "deviceCodeExpiresIn") return seconds(s.device_code_expires_in);
  if (key == "deviceCodeInterval") return seconds(s.device_code_interval);
  if (key == "limit") {
    if (v.is_null()) {
      s.limit.reset();
      return ok_unit;
    }
    auto l = limit_from_json(v);
    if (!l) return Err{l.error()};
    s.limit = *l;
    return ok_unit;
  }
  if (key == "budgetStops") {
    auto b = budget_stops_from_json(v.is_null() ? Json::array() : v);
    if (!b) return Err{b.error()};
    s.budget_stops = *b;
    return ok_unit;
  }
  if (key == "trackingElsewhere") {
    if (v.is_null()) {
      s.tracking_elsewhere.reset();
      return ok_unit;
    }
    auto e = elsewhere_from_json(v);
    if (!e) return Err{e.error()};
    s.tracking_elsewhere = *e;
    return ok_unit;
  }
  if (key == "clockDriftSeconds") {
    if (v.is_null()) {
      s.clock_drift_seconds.reset();
      return ok_unit;
    }
    if (!v.is_number_integer()) return Err{Error("clockDriftSeconds must be an integer or null")};
    s.clock_drift_seconds = v.get<std::int64_t>();
    return ok_unit;
  }
  return Err{"unknown scenario member " + key};
}

}  // namespace

Json scenario_json(const Scenario& s) {
  Json j;
  j["deviceSessions"] = s.device_sessions;
  j["browserSignIn"] = s.browser_sign_in;
  j["policyEndpoint"] = s.policy_endpoint;
  j["suspended"] = s.suspended;
  j["tokenLifetimeSeconds"] = s.lifetimes.access_seconds;
  j["refreshTokenLifetimeSeconds"] = s.lifetimes.refresh_seconds;
  j["presignTtlSeconds"] = s.presign_ttl_seconds;
  j["deviceCodeExpiresIn"] = s.device_code_expires_in;
  j["deviceCodeInterval"] = s.device_code_interval;
  if (s.limit) {
    Json l;
    l["kind"] = s.limit->kind;
    l["limitSeconds"] = s.limit->limit_seconds;
    l["usedSeconds"] = s.limit->used_seconds;
    l["windowStart"] = s.limit->window_start_ms ? Json(rfc3339(*s.limit->window_start_ms)) : Json();
    l["windowEnd"] = s.limit->window_end_ms ? Json(rfc3339(*s.limit->window_end_ms)) : Json();
    j["limit"] = l;
  } else {
    j["limit"] = nullptr;
  }
  j["budgetStops"] = Json::array();
  for (const auto& b : s.budget_stops) {
    j["budgetStops"].push_back({{"projectId", b.project_id}, {"budgetId", b.budget_id}});
  }
  j["trackingElsewhere"] = s.tracking_elsewhere
                               ? Json{{"deviceName", s.tracking_elsewhere->device_name},
                                      {"since", s.tracking_elsewhere->since}}
                               : Json();
  j["clockDriftSeconds"] = s.clock_drift_seconds ? Json(*s.clock_drift_seconds) : Json();
  j["release"] = s.release ? release_admin_json(*s.release) : Json();
  return j;
}

Result<Unit, std::string> apply_scenario_patch(Scenario& s, const Json& patch) {
  if (!patch.is_object()) return Err{std::string("the scenario must be a JSON object")};
  Scenario next = s;
  for (auto it = patch.begin(); it != patch.end(); ++it) {
    auto done = apply_member(next, it.key(), it.value());
    if (!done) return done;
  }
  s = std::move(next);
  return ok_unit;
}

Result<Release, std::string> release_from_json(const Json& j) {
  if (!j.is_object()) return Err{std::string("the release must be a JSON object")};
  Release r;
  if (!j.contains("version") || !j["version"].is_string() ||
      j["version"].get<std::string>().empty()) {
    return Err{std::string("release.version must be a non-empty string")};
  }
  r.version = j["version"];
  if (!j.contains("signature") || !j["signature"].is_string()) {
    return Err{std::string("release.signature must be a string")};
  }
  r.signature = j["signature"];
  auto notes = optional_text(j, "notes");
  auto pub_date = optional_text(j, "pub_date");
  auto url = optional_text(j, "url");
  auto target = optional_text(j, "target");
  auto arch = optional_text(j, "arch");
  for (auto* part : {&notes, &pub_date, &url, &target, &arch}) {
    if (!*part) return Err{part->error()};
  }
  r.notes = notes->value_or("");
  r.pub_date = pub_date->value_or(rfc3339(now_ms()));
  r.url = *url;
  r.target = *target;
  r.arch = *arch;
  return r;
}

Json release_admin_json(const Release& r) {
  Json j;
  j["version"] = r.version;
  j["notes"] = r.notes;
  j["pub_date"] = r.pub_date;
  j["url"] = r.url ? Json(*r.url) : Json();
  j["signature"] = r.signature;
  j["target"] = r.target ? Json(*r.target) : Json();
  j["arch"] = r.arch ? Json(*r.arch) : Json();
  return j;
}

}  // namespace quorvel::devserver
