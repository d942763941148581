#pragma once
// The queue counts shown in the state snapshot's sync section.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/connection.hpp"

namespace quorvel::db {

struct QueueStats {
  std::int64_t queued_intervals = 0;
  std::int64_t queued_screenshots = 0;
  std::int64_t held_intervals = 0;
  std::int64_t failing_intervals = 0;
  std::int64_t failed_intervals = 0;
  std::optional<std::string> last_failure{};

  bool operator==(const QueueStats&) const = default;
};

// The five counts for one employee; all zero when the query fails.
QueueStats queue_counts(Connection& conn, std::string_view employee_id);

// last_error of the employee's most recently failed interval, if any.
std::optional<std::string> last_failure(Connection& conn, std::string_view employee_id);

}  // namespace quorvel::db
