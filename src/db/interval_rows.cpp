#include "db/interval_rows.hpp"

#include "db/screenshot_files.hpp"
#include "util/bounded_numbers.hpp"

namespace quorvel::db {

const char* const kIntervalColumns =
    "interval_id, employee_id, organization_id, project_id, task_id, started_at, ended_at, total_seconds, "
    "active_seconds, idle_seconds, activity_percentage, keystrokes_count, mouse_clicks_count, activity_tracked, "
    "kept_idle_seconds, apps_json, policy_version, capture_skips_json";

namespace {

// The final condition keeps a late save from reopening or changing a closed row.
constexpr const char* kUpsert = R"sql(INSERT INTO local_intervals (interval_id, employee_id, organization_id, project_id, task_id, started_at, ended_at, total_seconds, active_seconds, idle_seconds, activity_percentage, keystrokes_count, mouse_clicks_count, activity_tracked, kept_idle_seconds, apps_json, policy_version, capture_skips_json, is_open, created_at)
    VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?19, 1, ?18)
    ON CONFLICT(interval_id) DO UPDATE SET
      ended_at = excluded.ended_at, total_seconds = excluded.total_seconds,
      active_seconds = excluded.active_seconds, idle_seconds = excluded.idle_seconds,
      activity_percentage = excluded.activity_percentage,
      keystrokes_count = excluded.keystrokes_count, mouse_clicks_count = excluded.mouse_clicks_count,
      activity_tracked = excluded.activity_tracked, kept_idle_seconds = excluded.kept_idle_seconds,
      apps_json = excluded.apps_json, policy_version = excluded.policy_version
    WHERE local_intervals.is_open = 1)sql";

}  // namespace

IntervalRow interval_row_from(const Row& r) {
  IntervalRow p;
  p.interval_id = r.text_at(0).value_or("");
  p.employee_id = r.text_at(1).value_or("");
  p.organization_id = r.text_at(2).value_or("");
  p.project_id = r.text_at(3).value_or("");
  p.task_id = r.text_at(4);
  // A damaged file may hold any number; later arithmetic relies on these bounds.
  p.started_at_ms = util::bounded_time_ms(r.int64_at(5));
  p.ended_at_ms = util::bounded_time_ms(r.int64_at(6));
  p.total_seconds = util::bounded_duration(r.int64_at(7));
  p.active_seconds = util::bounded_duration(r.int64_at(8));
  p.idle_seconds = util::bounded_duration(r.int64_at(9));
  p.activity_percentage = std::clamp<std::int64_t>(r.int64_at(10), 0, 100);
  p.keystrokes_count = util::bounded_count(r.int64_at(11));
  p.mouse_clicks_count = util::bounded_count(r.int64_at(12));
  p.activity_tracked = r.int64_at(13) != 0;
  p.kept_idle_seconds = util::bounded_duration(r.int64_at(14));
  p.apps_json = r.text_at(15);
  p.policy_version = r.text_at(16);
  p.capture_skips_json = r.text_at(17);
  return p;
}

StoreResult<Unit> upsert_interval(Connection& conn, const IntervalRow& r, std::int64_t created_at_s) {
  return unit_of(conn.execute(cached(kUpsert), r.interval_id, r.employee_id, r.organization_id, r.project_id,
                              r.task_id, r.started_at_ms, r.ended_at_ms, r.total_seconds, r.active_seconds,
                              r.idle_seconds, r.activity_percentage, r.keystrokes_count, r.mouse_clicks_count,
                              r.activity_tracked, r.kept_idle_seconds, r.apps_json, r.policy_version,
                              created_at_s, r.capture_skips_json));
}

StoreResult<Unit> close_interval(Connection& conn, const std::string& interval_id,
                                 std::optional<std::int64_t> hold_until, bool held) {
  return unit_of(conn.execute(cached("UPDATE local_intervals SET is_open = 0, hold_until = ?2, held = ?3 "
                                     "WHERE interval_id = ?1"),
                              interval_id, hold_until, held));
}

StoreResult<std::vector<std::string>> delete_interval(Connection& conn, const std::string& interval_id) {
  auto paths = collect_screenshot_files(conn, "interval_id = ?1", Value(interval_id));
  if (!paths) return paths;
  if (auto r = conn.execute(cached("DELETE FROM local_interval_sites WHERE interval_id = ?1"), interval_id); !r) {
    return Err{std::move(r).error()};
  }
  if (auto r = conn.execute(cached("DELETE FROM local_intervals WHERE interval_id = ?1"), interval_id); !r) {
    return Err{std::move(r).error()};
  }
  return paths;
}

StoreResult<Unit> write_sites(Connection& conn, const std::string& interval_id,
                              const std::optional<std::string>& sites_json) {
  if (!sites_json) {
    return unit_of(conn.execute(cached("DELETE FROM local_interval_sites WHERE interval_id = ?1"), interval_id));
  }
  return unit_of(conn.execute(cached("INSERT INTO local_interval_sites (interval_id, sites_json) VALUES (?1, ?2) "
                                     "ON CONFLICT(interval_id) DO UPDATE SET sites_json = excluded.sites_json"),
                              interval_id, *sites_json));
}

}  // namespace quorvel::db
