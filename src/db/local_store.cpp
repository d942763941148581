#include "db/local_store.hpp"

#include "db/closed_seconds.hpp"
#include "db/interval_sites.hpp"
#include "db/kv.hpp"
#include "db/private_paths.hpp"
#include "db/retention.hpp"
#include "db/schema.hpp"
#include "db/screenshot_files.hpp"
#include "util/log.hpp"

namespace quorvel::db {

StoreResult<std::shared_ptr<LocalStore>> LocalStore::open(const std::filesystem::path& db_file,
                                                          OpenOptions options) {
  if (auto r = prepare_private_db_file(db_file); !r) return Err{std::move(r).error()};
  auto conn = Connection::open(db_file);
  if (!conn) return Err{std::move(conn).error()};
  if (options.trace) conn->set_trace(std::move(options.trace));
  if (auto r = apply_connection_settings(*conn); !r) return Err{std::move(r).error()};
  if (auto r = migrate(*conn); !r) return Err{std::move(r).error()};
  return std::shared_ptr<LocalStore>(new LocalStore(std::move(*conn)));
}

LocalStore::HoldEnd::~HoldEnd() {
  if (conn.autocommit()) return;
  log::warn(log::db(), "rolled back a transaction left open by a store operation");
  (void)conn.exec("ROLLBACK");
}

StoreResult<std::optional<std::string>> LocalStore::kv_get(std::string_view key) {
  return with_lock([&](Connection& c) { return db::kv_get(c, key); });
}

StoreResult<Unit> LocalStore::kv_set(std::string_view key, std::string_view value) {
  return with_lock([&](Connection& c) { return db::kv_set(c, key, value); });
}

StoreResult<Unit> LocalStore::kv_delete(std::string_view key) {
  return with_lock([&](Connection& c) { return db::kv_delete(c, key); });
}

StoreResult<std::vector<std::string>> LocalStore::collect_screenshot_files(
    std::string_view condition, const std::optional<Value>& param) {
  return with_lock([&](Connection& c) { return db::collect_screenshot_files(c, condition, param); });
}

StoreResult<int> LocalStore::delete_interval_sites(std::string_view condition,
                                                   const std::optional<Value>& param) {
  return with_lock([&](Connection& c) { return db::delete_interval_sites(c, condition, param); });
}

StoreResult<int> LocalStore::release_all_holds() {
  return with_lock([](Connection& c) { return db::release_all_holds(c); });
}

StoreResult<int> LocalStore::prune_synced_intervals(std::int64_t cutoff_s) {
  return with_lock([&](Connection& c) { return db::prune_synced_intervals(c, cutoff_s); });
}

StoreResult<std::vector<std::string>> LocalStore::purge_failed_screenshot_files(
    std::int64_t now_s) {
  return with_lock([&](Connection& c) { return db::purge_failed_screenshot_files(c, now_s); });
}

QueueStats LocalStore::queue_stats(const std::optional<std::string>& employee_id) {
  if (!employee_id) return QueueStats{};
  QueueStats stats = with_lock([&](Connection& c) { return queue_counts(c, *employee_id); });
  // Only worth a lookup when something failed; it takes a hold of its own.
  if (stats.failed_intervals >= 1) {
    stats.last_failure = with_lock([&](Connection& c) { return last_failure(c, *employee_id); });
  }
  return stats;
}

StoreResult<std::int64_t> LocalStore::closed_seconds_between(std::string_view employee_id,
                                                             std::int64_t start_ms,
                                                             std::int64_t end_ms) {
  return with_lock(
      [&](Connection& c) { return db::closed_seconds_between(c, employee_id, start_ms, end_ms); });
}

}  // namespace quorvel::db
