#pragma once
// Usage lists (applications or sites of one interval) as stored in
// `apps_json` and `sites_json`, and their fit to an interval's length.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::apps {

// One element of an interval's usage list (applications or sites).
struct IntervalAppUsage {
  std::string app_name;
  std::int64_t seconds = 0;
  std::int64_t sessions = 0;
  std::optional<std::string> window_title;
};

// Merged by name, at most 40 elements (the rest as "Other"), seconds summing
// to no more than the interval's length (capped at a slot), sorted by seconds
// then name.
std::vector<IntervalAppUsage> fit_usage_list(std::vector<IntervalAppUsage> list, std::int64_t interval_seconds);

// Compact JSON array; nullopt for an empty list (stored as NULL).
std::optional<std::string> usage_json(const std::vector<IntervalAppUsage>& list);

// The stored form read back; nullopt when it does not parse.
std::optional<std::vector<IntervalAppUsage>> parse_usage_json(std::string_view json);

}  // namespace quorvel::apps
