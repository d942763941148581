#pragma once
// Limit accounting: the local daily and weekly windows, the server's status and the budget stop.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace quorvel::engine {

enum class LimitKind { Daily, Weekly };
const char* to_string(LimitKind kind);

struct LocalLimit {
  bool enabled = false;
  std::int64_t limit_seconds = 0;
};

// A limit window [start, end) in unix seconds with what the store says was
// used in it, and the highest used value seen (so a store hiccup never makes
// the figure go backwards).
struct LimitWindow {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::int64_t used_seconds = 0;
  std::int64_t high_water = 0;
};

struct ServerLimitStatus {
  LimitKind kind = LimitKind::Daily;
  std::int64_t limit_seconds = 0;
  std::int64_t used_seconds = 0;
  std::int64_t window_start = 0;
  std::int64_t window_end = 0;
};

struct BudgetStop {
  std::string project_id;
};

struct LimitAccounting {
  LocalLimit daily;
  LocalLimit weekly;
  LimitWindow daily_window;
  LimitWindow weekly_window;
  std::optional<ServerLimitStatus> server_status;
  std::int64_t tracked_since_status = 0;
  // Used seconds when the status arrived: the server's figure with the open
  // segment it cannot have counted (a segment reaches it only once closed),
  // and never less than the highest figure shown in the window before.
  std::int64_t used_at_status = 0;
  LimitWindow server_window;
  std::optional<std::int64_t> accounting_reference;
  std::int64_t live_seconds = 0;
  std::optional<BudgetStop> budget_stop;
  std::set<std::pair<LimitKind, std::int64_t>> warnings_given;
};

}  // namespace quorvel::engine
