#include "engine/limits/limit_status.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace quorvel::engine {

const char* to_string(LimitKind kind) { return kind == LimitKind::Daily ? "DAILY" : "WEEKLY"; }

namespace {

void reset_if_moved(LimitWindow& w, util::TimeWindow at) {
  if (w.start != at.start_s || w.end != at.end_s) w = LimitWindow{at.start_s, at.end_s, 0, 0};
}

}  // namespace

std::optional<LimitStatus> compute_limit_status(LimitAccounting& acc, std::int64_t t, util::TimeWindow day,
                                                util::TimeWindow week) {
  const std::int64_t live = std::max<std::int64_t>(acc.live_seconds, 0);
  std::vector<LimitStatus> candidates;

  if (acc.server_status) {
    const ServerLimitStatus& s = *acc.server_status;
    if (t >= s.window_start && t < s.window_end) {
      // The server's figure completed at its arrival, plus what was tracked
      // since; the store's view when the server lags further behind.
      const std::int64_t from_server = std::max(s.used_seconds, acc.used_at_status) + acc.tracked_since_status;
      const std::int64_t used =
          std::max({acc.server_window.high_water, acc.server_window.used_seconds + live, from_server});
      acc.server_window.high_water = used;
      candidates.push_back({s.kind, s.limit_seconds, used, s.window_start});
    } else {
      acc.server_status.reset();
    }
  }

  auto local = [&](LimitKind kind, const LocalLimit& limit, LimitWindow& w, util::TimeWindow at) {
    if (!limit.enabled) return;
    if (acc.server_status && acc.server_status->kind == kind) return;
    reset_if_moved(w, at);
    const std::int64_t used = std::max(w.used_seconds + live, w.high_water);
    w.high_water = used;
    candidates.push_back({kind, limit.limit_seconds, used, at.start_s});
  };
  local(LimitKind::Daily, acc.daily, acc.daily_window, day);
  local(LimitKind::Weekly, acc.weekly, acc.weekly_window, week);

  std::optional<LimitStatus> best;
  for (const LimitStatus& c : candidates) {
    if (!best) {
      best = c;
      continue;
    }
    const std::int64_t rem = std::max<std::int64_t>(c.limit_seconds - c.used_seconds, 0);
    const std::int64_t best_rem = std::max<std::int64_t>(best->limit_seconds - best->used_seconds, 0);
    // Earlier candidates win full ties, so only a strictly better one replaces.
    if (rem < best_rem ||
        (rem == best_rem && c.limit_seconds - c.used_seconds < best->limit_seconds - best->used_seconds)) {
      best = c;
    }
  }
  return best;
}

Json limit_to_json(const std::optional<LimitStatus>& status, const LimitAccounting& acc) {
  if (!status && !acc.budget_stop) return nullptr;
  Json j = Json::object();
  if (status) {
    j["kind"] = to_string(status->kind);
    j["limitSeconds"] = status->limit_seconds;
    j["usedSeconds"] = status->used_seconds;
    j["remainingSeconds"] = std::max<std::int64_t>(status->limit_seconds - status->used_seconds, 0);
    // Compared without division so the rule holds exactly for any limit.
    j["warning"] = status->used_seconds * 100 >= status->limit_seconds * 90;
    j["reached"] = status->used_seconds >= status->limit_seconds;
  } else {
    j["kind"] = nullptr;
    j["limitSeconds"] = nullptr;
    j["usedSeconds"] = nullptr;
    j["remainingSeconds"] = nullptr;
    j["warning"] = false;
    j["reached"] = false;
  }
  j["budgetStopProjectId"] = acc.budget_stop ? Json(acc.budget_stop->project_id) : Json(nullptr);
  return j;
}

std::string limit_as_hours(std::int64_t limit_seconds) {
  if (limit_seconds % 3600 == 0) return std::to_string(limit_seconds / 3600) + " h";
  // Hundredths of an hour, rounded half away from zero.
  const double hundredths = std::round(static_cast<double>(limit_seconds) / 36.0);
  char buf[64];
  // Shortest text that reads back as the number: at most two decimals, no trailing zeros.
  std::snprintf(buf, sizeof buf, "%.2f", hundredths / 100.0);
  std::string text = buf;
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  if (text == "-0") text = "0";
  return text + " h";
}

std::string limit_reached_message(LimitKind kind, std::int64_t limit_seconds) {
  std::string text = "You reached your ";
  text += kind == LimitKind::Daily ? "daily" : "weekly";
  text += " limit of ";
  text += limit_as_hours(limit_seconds);
  text += ". The timer can start again when the limit resets.";
  return text;
}

}  // namespace quorvel::engine
