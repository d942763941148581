#include "db/upload_queue.hpp"

#include "db/interval_sites.hpp"
#include "db/screenshot_files.hpp"
#include "db/transaction.hpp"
#include "util/bounded_numbers.hpp"

namespace quorvel::db {
namespace {

const std::string& pending_intervals_sql() {
  static const std::string sql = std::string("SELECT ") + kIntervalColumns +
      " FROM local_intervals WHERE employee_id = ?4 "
    "AND synced = 0 AND failed = 0 AND is_open = 0 AND held = 0 AND (hold_until IS NULL OR hold_until <= ?1) AND "
    "next_attempt_at <= ?1 AND ended_at <= (?1 - ?2) * 1000 ORDER BY started_at LIMIT ?3";
  return sql;
}

constexpr const char* kIntervalScreenshots =
    "SELECT screenshot_id, interval_id, captured_at, monitor_index, file_path, width, height, file_size_bytes, "
    "active_window_title, active_app_name, s3_object_key, uploaded, blurred FROM local_screenshots WHERE "
    "interval_id = ?1 ORDER BY captured_at, monitor_index";

constexpr const char* kPendingNotes =
    "SELECT note_id, employee_id, organization_id, project_id, task_id, started_at, ended_at, body, revision FROM "
    "local_notes WHERE employee_id = ?1 AND synced = 0 AND failed = 0 AND next_attempt_at <= ?2 ORDER BY "
    "started_at LIMIT ?3";

constexpr const char* kFailedIntervalsOf = "employee_id = ?1 AND synced = 0 AND failed = 1";

ScreenshotRow screenshot_from(const Row& r) {
  ScreenshotRow s;
  s.screenshot_id = r.text_at(0).value_or("");
  s.interval_id = r.text_at(1).value_or("");
  s.captured_at_ms = util::bounded_time_ms(r.int64_at(2));
  s.monitor_index = util::bounded_count(r.int64_at(3));
  s.file_path = r.text_at(4).value_or("");
  s.width = util::bounded_count(r.int64_at(5));
  s.height = util::bounded_count(r.int64_at(6));
  s.file_size_bytes = util::bounded_count(r.int64_at(7));
  s.active_window_title = r.text_at(8);
  s.active_app_name = r.text_at(9);
  s.s3_object_key = r.text_at(10);
  s.uploaded = r.int64_at(11) != 0;
  s.blurred = r.int64_at(12) != 0;
  return s;
}

PendingNote note_from(const Row& r) {
  PendingNote n;
  n.note_id = r.text_at(0).value_or("");
  n.employee_id = r.text_at(1).value_or("");
  n.organization_id = r.text_at(2).value_or("");
  n.project_id = r.text_at(3);
  n.task_id = r.text_at(4);
  n.started_at = util::bounded_time_ms(r.int64_at(5));
  n.ended_at = util::bounded_time_ms(r.int64_at(6));
  n.body = r.text_at(7).value_or("");
  n.revision = util::bounded_count(r.int64_at(8));
  return n;
}

template <typename T, typename F>
StoreResult<std::vector<T>> rows_as(StoreResult<std::vector<Row>> rows, F&& convert) {
  if (!rows) return Err{std::move(rows).error()};
  std::vector<T> out;
  out.reserve(rows->size());
  for (const Row& r : *rows) out.push_back(convert(r));
  return out;
}

// Reads the attempts so far and writes the retry in one transaction, so two
// passes failing the same row at once cannot compute their delays from the
// same count.
StoreResult<Unit> record_retry(Connection& conn, const char* read_sql, const char* update_sql, const std::string& id,
                               const std::string& error, const NextAttempt& next_attempt_at,
                               std::optional<bool> failed) {
  auto tx = begin_transaction(conn);
  if (!tx) return Err{std::move(tx).error()};
  auto row = conn.query_row(read_sql, id);
  if (!row) return Err{std::move(row).error()};
  if (!*row) return ok_unit;  // gone meanwhile (accepted elsewhere, or discarded)
  const std::int64_t due = next_attempt_at((*row)->int64_at(0));
  auto done = failed ? conn.execute(update_sql, id, error, due, *failed) : conn.execute(update_sql, id, error, due);
  if (!done) return Err{std::move(done).error()};
  return tx->commit();
}

}  // namespace

StoreResult<int> make_network_failures_due(Connection& conn) {
  return conn.execute(
      "UPDATE local_intervals SET next_attempt_at = 0 WHERE synced = 0 AND sync_attempts > 0 AND last_error LIKE "
      "'network:%'");
}

StoreResult<std::vector<IntervalRow>> pending_intervals(Connection& conn, const std::string& employee_id,
                                                            std::int64_t now_s, std::int64_t settle_s,
                                                            std::int64_t limit) {
  return rows_as<IntervalRow>(conn.query(cached(pending_intervals_sql()), now_s, settle_s, limit, employee_id),
                              interval_row_from);
}

StoreResult<std::vector<ScreenshotRow>> interval_screenshots(Connection& conn, const std::string& interval_id) {
  return rows_as<ScreenshotRow>(conn.query(cached(kIntervalScreenshots), interval_id), screenshot_from);
}

StoreResult<int> drop_screenshot(Connection& conn, const std::string& screenshot_id) {
  return conn.execute("DELETE FROM local_screenshots WHERE screenshot_id = ?1", screenshot_id);
}

StoreResult<int> mark_screenshot_uploaded(Connection& conn, const std::string& screenshot_id,
                                          const std::string& object_key, std::int64_t now_s) {
  return conn.execute(
      cached("UPDATE local_screenshots SET uploaded = 1, s3_object_key = ?2, uploaded_at = ?3 WHERE screenshot_id = ?1"),
      screenshot_id, object_key, now_s);
}

StoreResult<int> mark_screenshot_for_reupload(Connection& conn, const std::string& screenshot_id) {
  return conn.execute("UPDATE local_screenshots SET uploaded = 0 WHERE screenshot_id = ?1", screenshot_id);
}

StoreResult<std::optional<std::string>> interval_sites_json(Connection& conn, const std::string& interval_id) {
  auto row = conn.query_row(cached("SELECT sites_json FROM local_interval_sites WHERE interval_id = ?1"), interval_id);
  if (!row) return Err{std::move(row).error()};
  if (!*row) return std::optional<std::string>{};
  return (*row)->text_at(0);
}

StoreResult<std::map<std::string, std::string>> screenshot_hashes(Connection& conn, const std::string& interval_id) {
  auto rows = conn.query(
      cached("SELECT screenshot_id, phash FROM local_screenshots WHERE interval_id = ?1 AND phash IS NOT NULL"),
      interval_id);
  if (!rows) return Err{std::move(rows).error()};
  std::map<std::string, std::string> out;
  for (const Row& r : *rows) out[r.text_at(0).value_or("")] = r.text_at(1).value_or("");
  return out;
}

StoreResult<std::vector<std::string>> mark_interval_accepted(Connection& conn, const std::string& interval_id,
                                                             std::int64_t now_s) {
  auto tx = begin_transaction(conn);
  if (!tx) return Err{std::move(tx).error()};
  auto paths = collect_screenshot_files(conn, "interval_id = ?1", Value{interval_id});
  if (!paths) return paths;
  if (auto r = conn.execute(
          "UPDATE local_intervals SET synced = 1, synced_at = ?2, last_error = NULL, failed = 0 WHERE interval_id = ?1",
          interval_id, now_s);
      !r)
    return Err{std::move(r).error()};
  if (auto r = conn.execute("DELETE FROM local_screenshots WHERE interval_id = ?1 AND uploaded = 0", interval_id); !r)
    return Err{std::move(r).error()};
  if (auto r = conn.execute("UPDATE local_screenshots SET file_deleted = 1 WHERE interval_id = ?1", interval_id); !r)
    return Err{std::move(r).error()};
  if (auto r = tx->commit(); !r) return Err{std::move(r).error()};
  return paths;
}

StoreResult<Unit> record_interval_retry(Connection& conn, const std::string& interval_id, const std::string& error,
                                        const NextAttempt& next_attempt_at) {
  return record_retry(conn, "SELECT sync_attempts FROM local_intervals WHERE interval_id = ?1",
                      "UPDATE local_intervals SET sync_attempts = sync_attempts + 1, last_error = ?2, "
                      "next_attempt_at = ?3 WHERE interval_id = ?1",
                      interval_id, error, next_attempt_at, std::nullopt);
}

StoreResult<int> record_interval_failed(Connection& conn, const std::string& interval_id, const std::string& error,
                                        std::int64_t now_s) {
  return conn.execute(
      "UPDATE local_intervals SET failed = 1, failed_at = ?3, last_error = ?2, sync_attempts = sync_attempts + 1 "
      "WHERE interval_id = ?1 AND synced = 0",
      interval_id, error, now_s);
}

StoreResult<std::vector<PendingNote>> pending_notes(Connection& conn, const std::string& employee_id,
                                                    std::int64_t now_s, std::int64_t limit) {
  return rows_as<PendingNote>(conn.query(cached(kPendingNotes), employee_id, now_s, limit), note_from);
}

StoreResult<int> mark_note_accepted(Connection& conn, const std::string& note_id, std::int64_t revision) {
  return conn.execute("UPDATE local_notes SET synced = 1, last_error = NULL WHERE note_id = ?1 AND revision = ?2",
                      note_id, revision);
}

StoreResult<Unit> record_note_retry(Connection& conn, const std::string& note_id, const std::string& error,
                                    const NextAttempt& next_attempt_at, bool failed) {
  return record_retry(conn, "SELECT sync_attempts FROM local_notes WHERE note_id = ?1",
                      "UPDATE local_notes SET sync_attempts = sync_attempts + 1, last_error = ?2, "
                      "next_attempt_at = ?3, failed = ?4 WHERE note_id = ?1",
                      note_id, error, next_attempt_at, failed);
}

StoreResult<int> retry_failed_intervals(Connection& conn, const std::string& employee_id) {
  return conn.execute(
      "UPDATE local_intervals SET failed = 0, failed_at = NULL, next_attempt_at = 0, sync_attempts = 0 WHERE "
      "employee_id = ?1 AND synced = 0 AND failed = 1",
      employee_id);
}

StoreResult<std::vector<std::string>> discard_failed_intervals(Connection& conn, const std::string& employee_id) {
  auto tx = begin_transaction(conn);
  if (!tx) return Err{std::move(tx).error()};
  std::string shots_of_failed = "interval_id IN (SELECT interval_id FROM local_intervals WHERE ";
  shots_of_failed += kFailedIntervalsOf;
  shots_of_failed += ")";
  auto paths = collect_screenshot_files(conn, shots_of_failed, Value{employee_id});
  if (!paths) return paths;
  if (auto r = delete_interval_sites(conn, kFailedIntervalsOf, Value{employee_id}); !r)
    return Err{std::move(r).error()};
  if (auto r = conn.execute("DELETE FROM local_intervals WHERE employee_id = ?1 AND synced = 0 AND failed = 1",
                            employee_id);
      !r)
    return Err{std::move(r).error()};
  if (auto r = tx->commit(); !r) return Err{std::move(r).error()};
  return paths;
}

}  // namespace quorvel::db
