#include "db/schema.hpp"

#include <sqlite3.h>

#include <string>

#include "db/transaction.hpp"
#include "util/log.hpp"

namespace quorvel::db {

const std::string_view kConnectionSettings =
    "PRAGMA journal_mode = WAL;"
    "PRAGMA synchronous = NORMAL;"
    "PRAGMA foreign_keys = ON;";

const std::string_view kBaseSchema = R"sql(
CREATE TABLE IF NOT EXISTS kv (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS local_intervals (
  interval_id TEXT PRIMARY KEY,
  employee_id TEXT NOT NULL,
  organization_id TEXT NOT NULL,
  project_id TEXT NOT NULL,
  task_id TEXT,
  started_at INTEGER NOT NULL,
  ended_at INTEGER NOT NULL,
  total_seconds INTEGER NOT NULL,
  active_seconds INTEGER NOT NULL,
  idle_seconds INTEGER NOT NULL,
  activity_percentage INTEGER NOT NULL,
  keystrokes_count INTEGER NOT NULL DEFAULT 0,
  mouse_clicks_count INTEGER NOT NULL DEFAULT 0,
  is_open INTEGER NOT NULL DEFAULT 1,
  held INTEGER NOT NULL DEFAULT 0,
  hold_until INTEGER,
  synced INTEGER NOT NULL DEFAULT 0,
  sync_attempts INTEGER NOT NULL DEFAULT 0,
  next_attempt_at INTEGER NOT NULL DEFAULT 0,
  last_error TEXT,
  created_at INTEGER NOT NULL,
  synced_at INTEGER
);
CREATE INDEX IF NOT EXISTS local_intervals_pending_idx
  ON local_intervals (synced, is_open, started_at);
CREATE TABLE IF NOT EXISTS local_screenshots (
  screenshot_id TEXT PRIMARY KEY,
  interval_id TEXT NOT NULL REFERENCES local_intervals(interval_id) ON DELETE CASCADE,
  captured_at INTEGER NOT NULL,
  monitor_index INTEGER NOT NULL,
  file_path TEXT NOT NULL,
  width INTEGER NOT NULL,
  height INTEGER NOT NULL,
  file_size_bytes INTEGER NOT NULL,
  active_window_title TEXT,
  active_app_name TEXT,
  s3_object_key TEXT,
  uploaded INTEGER NOT NULL DEFAULT 0,
  uploaded_at INTEGER,
  file_deleted INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS local_screenshots_interval_idx
  ON local_screenshots (interval_id);
)sql";

const std::string_view kMigrationSteps[kSchemaVersion] = {
    // 1
    "ALTER TABLE local_intervals ADD COLUMN activity_tracked INTEGER NOT NULL DEFAULT 1;"
    "ALTER TABLE local_intervals ADD COLUMN kept_idle_seconds INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE local_intervals ADD COLUMN apps_json TEXT;"
    "ALTER TABLE local_intervals ADD COLUMN policy_version TEXT;"
    "ALTER TABLE local_intervals ADD COLUMN failed INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE local_intervals ADD COLUMN failed_at INTEGER;"
    "ALTER TABLE local_screenshots ADD COLUMN blurred INTEGER NOT NULL DEFAULT 0;"
    "CREATE INDEX IF NOT EXISTS local_screenshots_captured_idx ON local_screenshots (uploaded, "
    "captured_at);",
    // 2
    R"sql(
ALTER TABLE local_intervals ADD COLUMN capture_skips_json TEXT;
CREATE TABLE IF NOT EXISTS local_notes (
  note_id TEXT PRIMARY KEY,
  employee_id TEXT NOT NULL,
  organization_id TEXT NOT NULL,
  project_id TEXT,
  task_id TEXT,
  started_at INTEGER NOT NULL,
  ended_at INTEGER NOT NULL,
  body TEXT NOT NULL,
  revision INTEGER NOT NULL DEFAULT 1,
  synced INTEGER NOT NULL DEFAULT 0,
  sync_attempts INTEGER NOT NULL DEFAULT 0,
  next_attempt_at INTEGER NOT NULL DEFAULT 0,
  last_error TEXT,
  failed INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS local_notes_pending_idx ON local_notes (employee_id, synced, failed);
)sql",
    // 3
    "CREATE TABLE IF NOT EXISTS local_interval_sites (interval_id TEXT PRIMARY KEY, sites_json "
    "TEXT NOT NULL);"
    "ALTER TABLE local_screenshots ADD COLUMN phash TEXT;",
};

const std::string_view kLookupIndexes[2] = {
    "CREATE INDEX IF NOT EXISTS local_intervals_employee_queue_idx ON local_intervals "
    "(employee_id, synced, failed, is_open, held, sync_attempts, interval_id)",
    "CREATE INDEX IF NOT EXISTS local_intervals_open_idx ON local_intervals (interval_id) "
    "WHERE is_open = 1",
};

StoreResult<Unit> apply_connection_settings(Connection& conn) {
  sqlite3_busy_timeout(conn.handle(), 5000);
  return conn.exec(kConnectionSettings);
}

namespace {

StoreResult<int> read_user_version(Connection& conn) {
  auto row = conn.query_row("PRAGMA user_version");
  if (!row) return Err{std::move(row).error()};
  const std::int64_t v = *row ? (*row)->int64_at(0) : 0;
  return v < 0 ? 0 : static_cast<int>(v);
}

StoreResult<Unit> run_step(Connection& conn, int k) {
  auto tx = begin_transaction(conn);
  if (!tx) return Err{std::move(tx).error()};
  if (auto r = conn.exec(kMigrationSteps[k - 1]); !r) return r;
  if (auto r = conn.exec("PRAGMA user_version = " + std::to_string(k)); !r) return r;
  return tx->commit();
}

}  // namespace

StoreResult<Unit> migrate(Connection& conn) {
  if (auto r = conn.exec(kBaseSchema); !r) return r;
  auto version = read_user_version(conn);
  if (!version) return Err{std::move(version).error()};
  for (int k = *version + 1; k <= kSchemaVersion; ++k) {
    if (auto r = run_step(conn, k); !r) return r;
    log::info(log::db(), "local queue migrated to schema version {}", k);
  }
  // A later agent's file is its own business. A missing index only costs
  // time, so a file that refuses one is still opened.
  if (*version > kSchemaVersion) return ok_unit;
  for (std::string_view sql : kLookupIndexes) {
    if (auto r = conn.exec(sql); !r) log::warn(log::db(), "could not add a lookup index: {}", r.error().message);
  }
  return ok_unit;
}

}  // namespace quorvel::db
