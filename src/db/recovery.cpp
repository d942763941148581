#include "db/recovery.hpp"

#include <sys/stat.h>

#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "db/interval_sites.hpp"
#include "db/screenshot_files.hpp"
#include "db/transaction.hpp"
#include "util/log.hpp"

namespace quorvel::db {

namespace {

struct Recovered {
  std::vector<std::string> files;
  int closed = 0;
};

StoreResult<Recovered> recover_locked(Connection& conn) {
  // All or nothing: a repair cut short must not leave rows deleted whose
  // files are kept, or an interval closed whose late screenshots are not gone.
  auto tx = begin_transaction(conn);
  if (!tx) return Err{std::move(tx).error()};
  Recovered out;
  auto empty_files = collect_screenshot_files(
      conn,
      "interval_id IN (SELECT interval_id FROM local_intervals WHERE is_open = 1 AND "
      "total_seconds <= 0)");
  if (!empty_files) return Err{std::move(empty_files).error()};
  out.files = std::move(*empty_files);

  if (auto r = delete_interval_sites(conn, "is_open = 1 AND total_seconds <= 0"); !r) {
    return Err{std::move(r).error()};
  }
  if (auto r = conn.execute("DELETE FROM local_intervals WHERE is_open = 1 AND total_seconds <= 0");
      !r) {
    return Err{std::move(r).error()};
  }

  // Screenshots after the last periodic save belong to time that was never recorded.
  auto late_files = collect_screenshot_files(conn, R"sql(screenshot_id IN (SELECT s.screenshot_id FROM local_screenshots s JOIN local_intervals i USING (interval_id)
      WHERE i.is_open = 1 AND s.captured_at > i.ended_at + 30000))sql");
  if (!late_files) return Err{std::move(late_files).error()};
  out.files.insert(out.files.end(), late_files->begin(), late_files->end());

  if (auto r = conn.execute(R"sql(DELETE FROM local_screenshots WHERE screenshot_id IN (
        SELECT s.screenshot_id FROM local_screenshots s JOIN local_intervals i USING (interval_id)
        WHERE i.is_open = 1 AND s.captured_at > i.ended_at + 30000))sql");
      !r) {
    return Err{std::move(r).error()};
  }

  auto closed = conn.execute(
      "UPDATE local_intervals SET is_open = 0, held = 0, hold_until = NULL WHERE is_open = 1");
  if (!closed) return Err{std::move(closed).error()};
  out.closed = *closed;
  if (auto committed = tx->commit(); !committed) return Err{std::move(committed).error()};
  return out;
}

}  // namespace

StoreResult<int> recover_open_intervals(LocalStore& store, const std::filesystem::path& screenshots_dir) {
  auto recovered = store.with_lock(recover_locked);
  if (!recovered) return Err{std::move(recovered).error()};
  remove_screenshot_files(screenshots_dir, recovered->files);
  if (recovered->closed > 0) {
    log::info(log::engine(), "recovered {} interval(s) left open by a previous run", recovered->closed);
  }
  return recovered->closed;
}

StoreResult<int> remove_stray_screenshot_files(LocalStore& store, const std::filesystem::path& screenshots_dir) {
  namespace fs = std::filesystem;
  auto known = store.collect_screenshot_files("1");
  if (!known) return Err{std::move(known).error()};
  // Compared as files, never as path text: the same data directory reached
  // through a link, or named relative to the working folder, spells every
  // queued file differently.
  std::set<std::pair<dev_t, ino_t>> named;
  for (const std::string& p : *known) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) named.emplace(st.st_dev, st.st_ino);
  }
  auto is_named = [&named](const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && named.contains({st.st_dev, st.st_ino});
  };

  std::vector<fs::path> stray;
  std::vector<fs::path> folders;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(screenshots_dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec)) {
      folders.push_back(it->path());
    } else if (!is_named(it->path())) {
      stray.push_back(it->path());
    }
  }
  int removed = 0;
  for (const fs::path& p : stray) {
    std::error_code rm;
    if (fs::remove(p, rm)) ++removed;
    if (rm) log::warn(log::db(), "could not delete {}: {}", p.string(), rm.message());
  }
  // Deepest first, so a folder emptied by its subfolders goes too; a folder
  // that still holds something stays.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    std::error_code ignored;
    fs::remove(*it, ignored);
  }
  if (removed > 0) log::info(log::db(), "removed {} screenshot file(s) without a queued row", removed);
  return removed;
}

}  // namespace quorvel::db
