#pragma once
// What the test admin API can change about how the server behaves. Held in
// memory: a restart starts from the defaults again (the policy, which is part
// of the organisation's data, lives in the database instead).
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "state/sessions.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace quorvel::devserver {

struct LimitScenario {
  std::string kind;  // "DAILY" or "WEEKLY"
  std::int64_t limit_seconds = 0;
  // Seconds counted as used before any interval of the window arrives.
  std::int64_t used_seconds = 0;
  // When absent the window is the current UTC day or ISO week.
  std::optional<std::int64_t> window_start_ms;
  std::optional<std::int64_t> window_end_ms;
};

struct BudgetStop {
  std::string project_id;
  std::string budget_id;
};

struct ElsewhereScenario {
  std::string device_name;
  std::string since;
};

struct Release {
  std::string version;
  std::string notes;
  std::string pub_date;
  std::optional<std::string> url;
  std::string signature;
  std::optional<std::string> target;
  std::optional<std::string> arch;
};

struct Scenario {
  bool device_sessions = true;  // false: device registration answers 404
  bool browser_sign_in = true;  // false: the device-code endpoints answer 404
  bool policy_endpoint = true;  // false: the policy endpoints answer 404
  bool suspended = false;       // every employee's account is suspended
  TokenLifetimes lifetimes;
  std::int64_t presign_ttl_seconds = 900;
  std::int64_t device_code_expires_in = 600;
  std::int64_t device_code_interval = 5;
  std::optional<LimitScenario> limit;
  std::vector<BudgetStop> budget_stops;
  std::optional<ElsewhereScenario> tracking_elsewhere;
  std::optional<std::int64_t> clock_drift_seconds;  // replaces the computed drift
  std::optional<Release> release;
  std::shared_ptr<const std::string> release_artifact;
};

Json scenario_json(const Scenario& s);

// Applies the members present in `patch`; an unknown member or a wrong type
// leaves `s` unchanged and names the member in the error.
Result<Unit, std::string> apply_scenario_patch(Scenario& s, const Json& patch);

// Reads a release description as the admin API takes it.
Result<Release, std::string> release_from_json(const Json& j);
Json release_admin_json(const Release& r);

class ScenarioHolder {
 public:
  Scenario get() const {
    std::lock_guard lock(mutex_);
    return scenario_;
  }
  template <typename F>
  auto update(F&& fn) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(fn)(scenario_);
  }

 private:
  mutable std::mutex mutex_;
  Scenario scenario_;
};

}  // namespace quorvel::devserver
