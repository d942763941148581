#include "store_test_support.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>

namespace quorvel::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "quorvel-store-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

LogCapture::LogCapture(spdlog::logger& logger)
    : logger_(logger), sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(out_)) {
  sink_->set_pattern("%l %n: %v");
  logger_.sinks().push_back(sink_);
}

LogCapture::~LogCapture() {
  auto& sinks = logger_.sinks();
  sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
}

std::vector<std::string> LogCapture::lines() const {
  std::vector<std::string> lines;
  std::istringstream in(out_.str());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::shared_ptr<db::LocalStore> open_store(const fs::path& file, db::OpenOptions options) {
  auto store = db::LocalStore::open(file, std::move(options));
  if (!store) {
    ADD_FAILURE() << "open failed: " << store.error().message;
    return nullptr;
  }
  return *store;
}

void exec_raw(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  const std::string text = message != nullptr ? message : "";
  sqlite3_free(message);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << text;
}

std::int64_t query_int_raw(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
  std::int64_t v = -1;
  if (sqlite3_step(stmt) == SQLITE_ROW) v = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return v;
}

void insert_interval(db::Connection& conn, const IntervalRow& r) {
  auto done = conn.execute(
      "INSERT INTO local_intervals (interval_id, employee_id, organization_id, project_id, "
      "started_at, ended_at, total_seconds, active_seconds, idle_seconds, activity_percentage, "
      "is_open, held, hold_until, synced, synced_at, sync_attempts, failed, failed_at, last_error, "
      "created_at) VALUES (?1, ?2, 'org-1', 'proj-1', ?3, ?4, ?5, 0, 0, 0, ?6, ?7, ?8, ?9, ?10, "
      "?11, ?12, ?13, ?14, 1700000000)",
      r.id, r.employee, r.started_at, r.ended_at, r.total_seconds, r.is_open, r.held, r.hold_until,
      r.synced, r.synced_at, r.sync_attempts, r.failed, r.failed_at, r.last_error);
  ASSERT_TRUE(done.ok()) << done.error().message;
}

void insert_screenshot(db::Connection& conn, const ScreenshotRow& r) {
  auto done = conn.execute(
      "INSERT INTO local_screenshots (screenshot_id, interval_id, captured_at, monitor_index, "
      "file_path, width, height, file_size_bytes, file_deleted, uploaded) VALUES (?1, ?2, ?3, 0, ?4, 1600, "
      "900, ?6, ?5, ?7)",
      r.id, r.interval_id, r.captured_at, r.file_path, r.file_deleted, r.file_size_bytes, r.uploaded);
  ASSERT_TRUE(done.ok()) << done.error().message;
}

void insert_sites(db::Connection& conn, const std::string& interval_id) {
  auto done = conn.execute(
      "INSERT INTO local_interval_sites (interval_id, sites_json) VALUES (?1, '[]')", interval_id);
  ASSERT_TRUE(done.ok()) << done.error().message;
}

std::string make_screenshot_file(const fs::path& root, const std::string& interval_id,
                                 const std::string& shot_id) {
  const fs::path dir = root / "screenshots" / interval_id;
  fs::create_directories(dir);
  const fs::path file = dir / (shot_id + ".webp");
  std::ofstream(file) << "RIFF";
  return file.string();
}

std::int64_t count_rows(db::LocalStore& store, const std::string& table, const std::string& where) {
  auto row = store.with_lock([&](db::Connection& c) {
    return c.query_row("SELECT count(*) FROM " + table + " WHERE " + where);
  });
  if (!row || !*row) {
    ADD_FAILURE() << "count failed on " << table;
    return -1;
  }
  return (*row)->int64_at(0);
}

}  // namespace quorvel::test
