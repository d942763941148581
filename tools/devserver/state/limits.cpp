#include "state/limits.hpp"

#include "server_clock.hpp"

namespace quorvel::devserver {
namespace {

constexpr std::int64_t kDayMs = 86'400'000;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

struct Window {
  std::int64_t start_ms;
  std::int64_t end_ms;
};

Window calendar_window(const std::string& kind, std::int64_t now_ms) {
  const std::int64_t day = floor_div(now_ms, kDayMs);
  if (kind == "WEEKLY") {
    // 1970-01-01 was a Thursday: three days after a Monday.
    const std::int64_t monday = day - ((day % 7 + 7 + 3) % 7);
    return {monday * kDayMs, (monday + 7) * kDayMs};
  }
  return {day * kDayMs, (day + 1) * kDayMs};
}

std::optional<std::int64_t> policy_limit(const std::optional<OrgPolicy>& policy, const char* name) {
  if (!policy || !policy->policy.contains(name)) return std::nullopt;
  const Json& v = policy->policy[name];
  if (!v.is_number_integer() || v.get<std::int64_t>() <= 0) return std::nullopt;
  return v.get<std::int64_t>();
}

}  // namespace

db::StoreResult<std::optional<LimitStatus>> current_limit(db::Connection& conn,
                                                          const Scenario& scenario,
                                                          const std::optional<OrgPolicy>& policy,
                                                          const std::string& user_id,
                                                          std::int64_t now_ms) {
  LimitStatus l;
  if (scenario.limit) {
    l.kind = scenario.limit->kind;
    l.limit_seconds = scenario.limit->limit_seconds;
    l.used_seconds = scenario.limit->used_seconds;
  } else if (auto daily = policy_limit(policy, "dailyLimitSeconds")) {
    l.kind = "DAILY";
    l.limit_seconds = *daily;
  } else if (auto weekly = policy_limit(policy, "weeklyLimitSeconds")) {
    l.kind = "WEEKLY";
    l.limit_seconds = *weekly;
  } else {
    return std::optional<LimitStatus>{};
  }
  if (scenario.limit && scenario.limit->window_start_ms) {
    l.window_start_ms = *scenario.limit->window_start_ms;
    l.window_end_ms = *scenario.limit->window_end_ms;
  } else {
    const Window w = calendar_window(l.kind, now_ms);
    l.window_start_ms = w.start_ms;
    l.window_end_ms = w.end_ms;
  }
  auto row = conn.query_row(
      "SELECT COALESCE(SUM(total_seconds), 0) FROM intervals "
      "WHERE user_id = ?1 AND started_at_ms >= ?2 AND started_at_ms < ?3",
      user_id, l.window_start_ms, l.window_end_ms);
  if (!row) return Err{std::move(row).error()};
  if (*row) l.used_seconds += (*row)->int64_at(0);
  return std::optional<LimitStatus>{l};
}

Json limit_json(const LimitStatus& l) {
  Json j;
  j["kind"] = l.kind;
  j["limitSeconds"] = l.limit_seconds;
  j["usedSeconds"] = l.used_seconds;
  j["windowStart"] = rfc3339(l.window_start_ms);
  j["windowEnd"] = rfc3339(l.window_end_ms);
  return j;
}

}  // namespace quorvel::devserver
