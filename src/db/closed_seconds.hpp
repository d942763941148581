#pragma once
// Recorded time of closed intervals in a window, for today's total and the
// daily and weekly limit accounting.
#include <cstdint>
#include <string_view>

#include "db/connection.hpp"

namespace quorvel::db {

// Sum of total_seconds of the employee's closed intervals whose started_at
// (unix ms) lies in [start_ms, end_ms).
StoreResult<std::int64_t> closed_seconds_between(Connection& conn, std::string_view employee_id,
                                                 std::int64_t start_ms, std::int64_t end_ms);

}  // namespace quorvel::db
