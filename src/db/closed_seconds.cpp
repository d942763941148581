#include "db/closed_seconds.hpp"

#include "util/bounded_numbers.hpp"

namespace quorvel::db {

StoreResult<std::int64_t> closed_seconds_between(Connection& conn, std::string_view employee_id,
                                                 std::int64_t start_ms, std::int64_t end_ms) {
  auto row = conn.query_row(cached(R"sql(SELECT COALESCE(SUM(total_seconds), 0) FROM local_intervals
      WHERE employee_id = ?1 AND started_at >= ?2 AND started_at < ?3 AND is_open = 0)sql"),
                            employee_id, start_ms, end_ms);
  if (!row) return Err{std::move(row).error()};
  return *row ? util::bounded_duration((*row)->int64_at(0)) : std::int64_t{0};
}

}  // namespace quorvel::db
