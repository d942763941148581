#pragma once
// Shared fixtures of the store tests: temporary folders, captured log lines,
// and rows written with only the columns a test cares about.
#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "db/connection.hpp"
#include "db/local_store.hpp"

namespace quorvel::test {

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Collects what one logger writes, as "level target: message" lines.
class LogCapture {
 public:
  explicit LogCapture(spdlog::logger& logger);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::vector<std::string> lines() const;

 private:
  spdlog::logger& logger_;
  std::ostringstream out_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

// Opens the store or fails the test with SQLite's message.
std::shared_ptr<db::LocalStore> open_store(const std::filesystem::path& file,
                                           db::OpenOptions options = {});

// Statements run directly with the C API, independent of the code under test.
void exec_raw(const std::filesystem::path& file, const std::string& sql);
// First column of the first row of `sql`, or -1 when there is none.
std::int64_t query_int_raw(const std::filesystem::path& file, const std::string& sql);
inline std::int64_t user_version(const std::filesystem::path& file) {
  return query_int_raw(file, "PRAGMA user_version");
}

struct IntervalRow {
  std::string id;
  std::string employee = "emp-1";
  std::int64_t started_at = 1'700'000'000'000;
  std::int64_t ended_at = 1'700'000'600'000;
  std::int64_t total_seconds = 600;
  int is_open = 0;
  int held = 0;
  std::optional<std::int64_t> hold_until{};
  int synced = 0;
  std::optional<std::int64_t> synced_at{};
  int sync_attempts = 0;
  int failed = 0;
  std::optional<std::int64_t> failed_at{};
  std::optional<std::string> last_error{};
};
void insert_interval(db::Connection& conn, const IntervalRow& row);

struct ScreenshotRow {
  std::string id;
  std::string interval_id;
  std::int64_t captured_at = 1'700'000'100'000;
  std::string file_path = "unused.webp";
  int file_deleted = 0;
  std::int64_t file_size_bytes = 4;
  int uploaded = 0;
};
void insert_screenshot(db::Connection& conn, const ScreenshotRow& row);
void insert_sites(db::Connection& conn, const std::string& interval_id);

// Writes a small image file at `root`/screenshots/`interval_id`/`shot_id`.webp.
std::string make_screenshot_file(const std::filesystem::path& root, const std::string& interval_id,
                                 const std::string& shot_id);

// Counts rows of `table` matching `where` (SQL, no parameters).
std::int64_t count_rows(db::LocalStore& store, const std::string& table,
                        const std::string& where = "1");

}  // namespace quorvel::test
