#pragma once
// The employee's daily or weekly limit and how much of it is used.
#include <cstdint>
#include <optional>
#include <string>

#include "db/connection.hpp"
#include "state/policy_store.hpp"
#include "state/scenario.hpp"
#include "util/json.hpp"

namespace quorvel::devserver {

struct LimitStatus {
  std::string kind;  // "DAILY" or "WEEKLY"
  std::int64_t limit_seconds = 0;
  std::int64_t used_seconds = 0;
  std::int64_t window_start_ms = 0;
  std::int64_t window_end_ms = 0;

  std::int64_t remaining_seconds() const {
    return used_seconds >= limit_seconds ? 0 : limit_seconds - used_seconds;
  }
};

// The limit set by the admin API, else the policy's daily, else its weekly
// limit. Used time is the scenario's head start plus the seconds of the
// employee's intervals that started inside the window (UTC day, ISO week).
db::StoreResult<std::optional<LimitStatus>> current_limit(db::Connection& conn,
                                                          const Scenario& scenario,
                                                          const std::optional<OrgPolicy>& policy,
                                                          const std::string& user_id,
                                                          std::int64_t now_ms);

// `LimitStatus` on the wire.
Json limit_json(const LimitStatus& limit);

}  // namespace quorvel::devserver
