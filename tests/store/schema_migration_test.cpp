// Opening a queue file: the connection settings, the base schema and the
// numbered steps from whatever version the file is at.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "db/schema.hpp"
#include "store_test_support.hpp"
#include "util/log.hpp"

namespace quorvel::test {
namespace {

using db::Connection;

// Schemas as older agents wrote them, kept here independent of the code under test.
const char* kVersion0Schema = R"sql(
CREATE TABLE kv (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE local_intervals (interval_id TEXT PRIMARY KEY, employee_id TEXT NOT NULL,
  organization_id TEXT NOT NULL, project_id TEXT NOT NULL, task_id TEXT,
  started_at INTEGER NOT NULL, ended_at INTEGER NOT NULL, total_seconds INTEGER NOT NULL,
  active_seconds INTEGER NOT NULL, idle_seconds INTEGER NOT NULL,
  activity_percentage INTEGER NOT NULL, keystrokes_count INTEGER NOT NULL DEFAULT 0,
  mouse_clicks_count INTEGER NOT NULL DEFAULT 0, is_open INTEGER NOT NULL DEFAULT 1,
  held INTEGER NOT NULL DEFAULT 0, hold_until INTEGER, synced INTEGER NOT NULL DEFAULT 0,
  sync_attempts INTEGER NOT NULL DEFAULT 0, next_attempt_at INTEGER NOT NULL DEFAULT 0,
  last_error TEXT, created_at INTEGER NOT NULL, synced_at INTEGER);
CREATE INDEX local_intervals_pending_idx ON local_intervals (synced, is_open, started_at);
CREATE TABLE local_screenshots (screenshot_id TEXT PRIMARY KEY,
  interval_id TEXT NOT NULL REFERENCES local_intervals(interval_id) ON DELETE CASCADE,
  captured_at INTEGER NOT NULL, monitor_index INTEGER NOT NULL, file_path TEXT NOT NULL,
  width INTEGER NOT NULL, height INTEGER NOT NULL, file_size_bytes INTEGER NOT NULL,
  active_window_title TEXT, active_app_name TEXT, s3_object_key TEXT,
  uploaded INTEGER NOT NULL DEFAULT 0, uploaded_at INTEGER, file_deleted INTEGER NOT NULL DEFAULT 0);
CREATE INDEX local_screenshots_interval_idx ON local_screenshots (interval_id);
INSERT INTO local_intervals (interval_id, employee_id, organization_id, project_id, started_at,
  ended_at, total_seconds, active_seconds, idle_seconds, activity_percentage, is_open, created_at)
  VALUES ('i0', 'e', 'o', 'p', 1000, 2000, 1, 1, 0, 100, 0, 5);
INSERT INTO local_screenshots (screenshot_id, interval_id, captured_at, monitor_index, file_path,
  width, height, file_size_bytes) VALUES ('s0', 'i0', 1500, 0, 'a.webp', 10, 10, 4);
)sql";

const char* kVersion1Changes = R"sql(
ALTER TABLE local_intervals ADD COLUMN activity_tracked INTEGER NOT NULL DEFAULT 1;
ALTER TABLE local_intervals ADD COLUMN kept_idle_seconds INTEGER NOT NULL DEFAULT 0;
ALTER TABLE local_intervals ADD COLUMN apps_json TEXT;
ALTER TABLE local_intervals ADD COLUMN policy_version TEXT;
ALTER TABLE local_intervals ADD COLUMN failed INTEGER NOT NULL DEFAULT 0;
ALTER TABLE local_intervals ADD COLUMN failed_at INTEGER;
ALTER TABLE local_screenshots ADD COLUMN blurred INTEGER NOT NULL DEFAULT 0;
CREATE INDEX local_screenshots_captured_idx ON local_screenshots (uploaded, captured_at);
INSERT INTO local_intervals (interval_id, employee_id, organization_id, project_id, started_at,
  ended_at, total_seconds, active_seconds, idle_seconds, activity_percentage, is_open, created_at,
  activity_tracked, kept_idle_seconds, failed) VALUES ('i1', 'e', 'o', 'p', 1000, 2000, 1, 1, 0,
  100, 0, 5, 0, 7, 1);
PRAGMA user_version = 1;
)sql";

const char* kVersion2Changes = R"sql(
ALTER TABLE local_intervals ADD COLUMN capture_skips_json TEXT;
CREATE TABLE local_notes (note_id TEXT PRIMARY KEY, employee_id TEXT NOT NULL,
  organization_id TEXT NOT NULL, project_id TEXT, task_id TEXT, started_at INTEGER NOT NULL,
  ended_at INTEGER NOT NULL, body TEXT NOT NULL, revision INTEGER NOT NULL DEFAULT 1,
  synced INTEGER NOT NULL DEFAULT 0, sync_attempts INTEGER NOT NULL DEFAULT 0,
  next_attempt_at INTEGER NOT NULL DEFAULT 0, last_error TEXT, failed INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);
CREATE INDEX local_notes_pending_idx ON local_notes (employee_id, synced, failed);
UPDATE local_intervals SET capture_skips_json = '{"x":1}' WHERE interval_id = 'i1';
INSERT INTO local_notes (note_id, employee_id, organization_id, started_at, ended_at, body,
  created_at, updated_at) VALUES ('n2', 'e', 'o', 1, 2, 'hello', 3, 4);
PRAGMA user_version = 2;
)sql";

// Builds a file as an agent at `version` would have left it, with rows in it.
void write_old_file(const std::filesystem::path& file, int version) {
  exec_raw(file, kVersion0Schema);
  if (version >= 1) exec_raw(file, kVersion1Changes);
  if (version >= 2) exec_raw(file, kVersion2Changes);
}

// name, declared type, not null, default, primary key
using Column = std::tuple<std::string, std::string, int, std::string, int>;

const std::vector<std::pair<std::string, std::vector<Column>>> kExpectedTables = {
    {"kv", {{"key", "TEXT", 0, "", 1}, {"value", "TEXT", 1, "", 0}}},
    {"local_intervals",
     {{"interval_id", "TEXT", 0, "", 1},         {"employee_id", "TEXT", 1, "", 0},
      {"organization_id", "TEXT", 1, "", 0},     {"project_id", "TEXT", 1, "", 0},
      {"task_id", "TEXT", 0, "", 0},             {"started_at", "INTEGER", 1, "", 0},
      {"ended_at", "INTEGER", 1, "", 0},         {"total_seconds", "INTEGER", 1, "", 0},
      {"active_seconds", "INTEGER", 1, "", 0},   {"idle_seconds", "INTEGER", 1, "", 0},
      {"activity_percentage", "INTEGER", 1, "", 0}, {"keystrokes_count", "INTEGER", 1, "0", 0},
      {"mouse_clicks_count", "INTEGER", 1, "0", 0}, {"is_open", "INTEGER", 1, "1", 0},
      {"held", "INTEGER", 1, "0", 0},            {"hold_until", "INTEGER", 0, "", 0},
      {"synced", "INTEGER", 1, "0", 0},          {"sync_attempts", "INTEGER", 1, "0", 0},
      {"next_attempt_at", "INTEGER", 1, "0", 0}, {"last_error", "TEXT", 0, "", 0},
      {"created_at", "INTEGER", 1, "", 0},       {"synced_at", "INTEGER", 0, "", 0},
      {"activity_tracked", "INTEGER", 1, "1", 0}, {"kept_idle_seconds", "INTEGER", 1, "0", 0},
      {"apps_json", "TEXT", 0, "", 0},           {"policy_version", "TEXT", 0, "", 0},
      {"failed", "INTEGER", 1, "0", 0},          {"failed_at", "INTEGER", 0, "", 0},
      {"capture_skips_json", "TEXT", 0, "", 0}}},
    {"local_screenshots",
     {{"screenshot_id", "TEXT", 0, "", 1},       {"interval_id", "TEXT", 1, "", 0},
      {"captured_at", "INTEGER", 1, "", 0},      {"monitor_index", "INTEGER", 1, "", 0},
      {"file_path", "TEXT", 1, "", 0},           {"width", "INTEGER", 1, "", 0},
      {"height", "INTEGER", 1, "", 0},           {"file_size_bytes", "INTEGER", 1, "", 0},
      {"active_window_title", "TEXT", 0, "", 0}, {"active_app_name", "TEXT", 0, "", 0},
      {"s3_object_key", "TEXT", 0, "", 0},       {"uploaded", "INTEGER", 1, "0", 0},
      {"uploaded_at", "INTEGER", 0, "", 0},      {"file_deleted", "INTEGER", 1, "0", 0},
      {"blurred", "INTEGER", 1, "0", 0},         {"phash", "TEXT", 0, "", 0}}},
    {"local_notes",
     {{"note_id", "TEXT", 0, "", 1},             {"employee_id", "TEXT", 1, "", 0},
      {"organization_id", "TEXT", 1, "", 0},     {"project_id", "TEXT", 0, "", 0},
      {"task_id", "TEXT", 0, "", 0},             {"started_at", "INTEGER", 1, "", 0},
      {"ended_at", "INTEGER", 1, "", 0},         {"body", "TEXT", 1, "", 0},
      {"revision", "INTEGER", 1, "1", 0},        {"synced", "INTEGER", 1, "0", 0},
      {"sync_attempts", "INTEGER", 1, "0", 0},   {"next_attempt_at", "INTEGER", 1, "0", 0},
      {"last_error", "TEXT", 0, "", 0},          {"failed", "INTEGER", 1, "0", 0},
      {"created_at", "INTEGER", 1, "", 0},       {"updated_at", "INTEGER", 1, "", 0}}},
    {"local_interval_sites",
     {{"interval_id", "TEXT", 0, "", 1}, {"sites_json", "TEXT", 1, "", 0}}},
};

// index name -> "table(col, col)"
const std::vector<std::pair<std::string, std::string>> kExpectedIndexes = {
    {"local_intervals_employee_queue_idx",
     "local_intervals(employee_id,synced,failed,is_open,held,sync_attempts,interval_id)"},
    {"local_intervals_open_idx", "local_intervals(interval_id)"},
    {"local_intervals_pending_idx", "local_intervals(synced,is_open,started_at)"},
    {"local_notes_pending_idx", "local_notes(employee_id,synced,failed)"},
    {"local_screenshots_captured_idx", "local_screenshots(uploaded,captured_at)"},
    {"local_screenshots_interval_idx", "local_screenshots(interval_id)"},
};

void expect_full_schema(db::LocalStore& store) {
  store.with_lock([](Connection& c) {
    for (const auto& [table, expected] : kExpectedTables) {
      auto rows = c.query("SELECT name, type, \"notnull\", coalesce(dflt_value, ''), pk FROM "
                          "pragma_table_info(?1) ORDER BY cid",
                          table);
      ASSERT_TRUE(rows.ok()) << rows.error().message;
      std::vector<Column> actual;
      for (const auto& r : *rows) {
        actual.emplace_back(*r.text_at(0), *r.text_at(1), static_cast<int>(r.int64_at(2)),
                            *r.text_at(3), static_cast<int>(r.int64_at(4)));
      }
      EXPECT_EQ(actual, expected) << "table " << table;
    }
    auto indexes = c.query(
        "SELECT m.name, m.tbl_name || '(' || (SELECT group_concat(name, ',') FROM "
        "(SELECT name FROM pragma_index_info(m.name) ORDER BY seqno)) || ')' FROM sqlite_master m "
        "WHERE m.type = 'index' AND m.name NOT LIKE 'sqlite_autoindex%' ORDER BY m.name");
    ASSERT_TRUE(indexes.ok()) << indexes.error().message;
    std::vector<std::pair<std::string, std::string>> actual;
    for (const auto& r : *indexes) actual.emplace_back(*r.text_at(0), *r.text_at(1));
    EXPECT_EQ(actual, kExpectedIndexes);
  });
}

std::vector<std::string> migration_lines(const std::vector<int>& versions) {
  std::vector<std::string> lines;
  for (int v : versions) {
    lines.push_back("info quorvel_desktop_lib::db: local queue migrated to schema version " +
                    std::to_string(v));
  }
  return lines;
}

TEST(SchemaMigration, NewFileReachesVersion3WithEveryTableAndIndex) {
  TempDir dir;
  LogCapture log(log::db());
  auto store = open_store(dir / "q.sqlite3");
  ASSERT_TRUE(store);
  expect_full_schema(*store);
  EXPECT_EQ(log.lines(), migration_lines({1, 2, 3}));
  EXPECT_EQ(user_version(dir / "q.sqlite3"), 3);
}

TEST(SchemaMigration, ConnectionSettingsAreApplied) {
  TempDir dir;
  auto store = open_store(dir / "q.sqlite3");
  ASSERT_TRUE(store);
  auto row = store->with_lock([](Connection& c) {
    return c.query_row("SELECT (SELECT journal_mode FROM pragma_journal_mode), "
                       "(SELECT synchronous FROM pragma_synchronous), "
                       "(SELECT foreign_keys FROM pragma_foreign_keys)");
  });
  ASSERT_TRUE(row.ok() && *row);
  EXPECT_EQ((*row)->text_at(0), "wal");
  EXPECT_EQ((*row)->int64_at(1), 1);  // NORMAL
  EXPECT_EQ((*row)->int64_at(2), 1);
}

TEST(SchemaMigration, OlderFilesRunOnlyTheMissingStepsAndKeepTheirRows) {
  struct Case {
    int version;
    std::vector<int> steps_logged;
  };
  for (const Case& c : {Case{0, {1, 2, 3}}, Case{1, {2, 3}}, Case{2, {3}}}) {
    SCOPED_TRACE("file at version " + std::to_string(c.version));
    TempDir dir;
    write_old_file(dir / "q.sqlite3", c.version);
    LogCapture log(log::db());
    auto store = open_store(dir / "q.sqlite3");
    ASSERT_TRUE(store);
    EXPECT_EQ(log.lines(), migration_lines(c.steps_logged));
    EXPECT_EQ(user_version(dir / "q.sqlite3"), 3);
    expect_full_schema(*store);

    // The row written at version 0 reads every later column's default.
    EXPECT_EQ(count_rows(*store, "local_intervals",
                         "interval_id = 'i0' AND activity_tracked = 1 AND kept_idle_seconds = 0 "
                         "AND failed = 0 AND failed_at IS NULL AND apps_json IS NULL AND "
                         "policy_version IS NULL AND capture_skips_json IS NULL AND total_seconds = 1"),
              1);
    EXPECT_EQ(count_rows(*store, "local_screenshots",
                         "screenshot_id = 's0' AND blurred = 0 AND phash IS NULL"),
              1);
    if (c.version >= 1) {
      // Values written by the older agent survive the later steps.
      EXPECT_EQ(count_rows(*store, "local_intervals",
                           "interval_id = 'i1' AND activity_tracked = 0 AND kept_idle_seconds = 7 "
                           "AND failed = 1"),
                1);
    }
    if (c.version == 1) {
      EXPECT_EQ(count_rows(*store, "local_intervals", "capture_skips_json IS NULL"), 2);
    }
    if (c.version >= 2) {
      EXPECT_EQ(count_rows(*store, "local_intervals", "capture_skips_json = '{\"x\":1}'"), 1);
      EXPECT_EQ(count_rows(*store, "local_notes", "note_id = 'n2' AND body = 'hello'"), 1);
    }
  }
}

// Statements the store ran after the last statement of the base schema.
std::vector<std::string> after_base_schema(const std::vector<std::string>& trace) {
  auto last = std::find_if(trace.rbegin(), trace.rend(), [](const std::string& sql) {
    return sql.find("local_screenshots_interval_idx") != std::string::npos;
  });
  if (last == trace.rend()) return {"<base schema not run>"};
  return std::vector<std::string>(last.base(), trace.end());
}

TEST(SchemaMigration, CurrentOrLaterFilesAreUsedAsTheyAre) {
  struct Case {
    int version;
    std::vector<std::string> after_version_check;
    std::vector<std::string> log_lines;
  };
  // A version-0 layout stamped with a newer number: no step may touch it. Its
  // own agent's file only gets the lookup indexes, which this layout lacks
  // the columns for; that costs a warning, not the file.
  const std::vector<Case> cases = {
      {3,
       {"PRAGMA user_version", std::string(db::kLookupIndexes[1])},
       {"warning quorvel_desktop_lib::db: could not add a lookup index: no such column: failed"}},
      {7, {"PRAGMA user_version"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("file at version " + std::to_string(c.version));
    TempDir dir;
    exec_raw(dir / "q.sqlite3", kVersion0Schema);
    exec_raw(dir / "q.sqlite3", "PRAGMA user_version = " + std::to_string(c.version));
    std::vector<std::string> trace;
    LogCapture log(log::db());
    auto store = open_store(dir / "q.sqlite3",
                            {.trace = [&](std::string_view sql) { trace.emplace_back(sql); }});
    ASSERT_TRUE(store);
    EXPECT_EQ(after_base_schema(trace), c.after_version_check);
    EXPECT_EQ(log.lines(), c.log_lines);
    EXPECT_EQ(user_version(dir / "q.sqlite3"), c.version);
    EXPECT_EQ(count_rows(*store, "sqlite_master", "name IN ('local_notes', 'local_interval_sites')"),
              0);
  }
}

TEST(SchemaMigration, FailedStepRollsBackAndIsRetriedAtTheNextOpen) {
  TempDir dir;
  const auto file = dir / "q.sqlite3";
  write_old_file(file, 1);
  // A conflicting notes table without the indexed columns makes step 2 fail at its index.
  exec_raw(file, "CREATE TABLE local_notes (note_id TEXT PRIMARY KEY, employee_id TEXT)");
  {
    LogCapture log(log::db());
    auto store = db::LocalStore::open(file);
    ASSERT_FALSE(store.ok());
    EXPECT_EQ(store.error().message, "no such column: synced");
    EXPECT_TRUE(log.lines().empty());
  }
  EXPECT_EQ(user_version(file), 1);
  // The step's first statement, a new column, went with the rollback.
  EXPECT_EQ(query_int_raw(file, "SELECT count(*) FROM pragma_table_info('local_intervals') "
                                "WHERE name = 'capture_skips_json'"),
            0);

  exec_raw(file, "DROP TABLE local_notes");
  LogCapture log(log::db());
  auto store = open_store(file);
  ASSERT_TRUE(store);
  EXPECT_EQ(log.lines(), migration_lines({2, 3}));
  expect_full_schema(*store);
}

TEST(SchemaMigration, DeletingAnIntervalCascadesToScreenshotsButNotSites) {
  TempDir dir;
  auto store = open_store(dir / "q.sqlite3");
  ASSERT_TRUE(store);
  store->with_lock([](Connection& c) {
    insert_interval(c, {.id = "a"});
    insert_screenshot(c, {.id = "s", .interval_id = "a"});
    insert_sites(c, "a");
    ASSERT_TRUE(c.execute("DELETE FROM local_intervals WHERE interval_id = 'a'").ok());
  });
  EXPECT_EQ(count_rows(*store, "local_screenshots"), 0);
  EXPECT_EQ(count_rows(*store, "local_interval_sites"), 1);
}

}  // namespace
}  // namespace quorvel::test
