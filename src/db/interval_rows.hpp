#pragma once
// Writes of the timer's interval rows: the upsert every save and close goes
// through, the close itself, and the discard of an empty segment.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.hpp"
#include "db/value.hpp"

namespace quorvel::db {

// The first seventeen columns of an interval row, plus its capture skips.
struct IntervalRow {
  std::string interval_id;
  std::string employee_id;
  std::string organization_id;
  std::string project_id;
  std::optional<std::string> task_id;
  std::int64_t started_at_ms = 0;
  std::int64_t ended_at_ms = 0;
  std::int64_t total_seconds = 0;
  std::int64_t active_seconds = 0;
  std::int64_t idle_seconds = 0;
  std::int64_t activity_percentage = 0;
  std::int64_t keystrokes_count = 0;
  std::int64_t mouse_clicks_count = 0;
  bool activity_tracked = true;
  std::int64_t kept_idle_seconds = 0;
  std::optional<std::string> apps_json;  // NULL when the list is empty
  std::optional<std::string> policy_version;
  std::optional<std::string> capture_skips_json;
};

// The column list shared by the upsert and the statements that read rows back.
extern const char* const kIntervalColumns;

// A row read with kIntervalColumns, in that order.
IntervalRow interval_row_from(const Row& row);

// Inserts an open row or rewrites the figures of the open row with this id.
// A closed row is never changed.
StoreResult<Unit> upsert_interval(Connection& conn, const IntervalRow& row, std::int64_t created_at_s);

// Marks the row closed with its grace period (unix seconds) and held flag.
StoreResult<Unit> close_interval(Connection& conn, const std::string& interval_id,
                                 std::optional<std::int64_t> hold_until, bool held);

// Deletes the row, its site list and (by cascade) its screenshot rows;
// yields the screenshot files to remove once the lock is released.
StoreResult<std::vector<std::string>> delete_interval(Connection& conn, const std::string& interval_id);

// The interval's site list: stored when non-empty, removed otherwise.
StoreResult<Unit> write_sites(Connection& conn, const std::string& interval_id,
                              const std::optional<std::string>& sites_json);

}  // namespace quorvel::db
