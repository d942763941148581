#include "engine/idle/idle_discard.hpp"

#include <algorithm>
#include <cmath>

#include "apps/usage_list.hpp"
#include "db/interval_rows.hpp"
#include "db/interval_sites.hpp"
#include "db/screenshot_files.hpp"
#include "db/transaction.hpp"
#include "util/slot_math.hpp"

namespace quorvel::engine {
namespace {

using db::StoreResult;

constexpr const char* kHeldUnsent = "SELECT interval_id FROM local_intervals WHERE synced = 0 AND held = 1";

// A stored usage list fitted to fewer seconds; NULL when nothing is left or
// it cannot be read.
std::optional<std::string> cut_usage(const std::optional<std::string>& json, std::int64_t seconds) {
  if (!json) return std::nullopt;
  auto list = apps::parse_usage_json(*json);
  if (!list) return std::nullopt;
  return apps::usage_json(apps::fit_usage_list(std::move(*list), seconds));
}

StoreResult<Unit> delete_row(db::Connection& conn, const std::string& id) {
  if (auto r = conn.execute("DELETE FROM local_interval_sites WHERE interval_id = ?1", id); !r) {
    return Err{std::move(r).error()};
  }
  if (auto r = conn.execute("DELETE FROM local_intervals WHERE interval_id = ?1", id); !r) {
    return Err{std::move(r).error()};
  }
  return ok_unit;
}

StoreResult<Unit> cut_sites(db::Connection& conn, const std::string& id, std::int64_t seconds) {
  auto row = conn.query_row("SELECT sites_json FROM local_interval_sites WHERE interval_id = ?1", id);
  if (!row) return Err{std::move(row).error()};
  if (!*row) return ok_unit;
  const auto cut = cut_usage((*row)->text_at(0), seconds);
  auto written = cut ? conn.execute("UPDATE local_interval_sites SET sites_json = ?2 WHERE interval_id = ?1", id, *cut)
                     : conn.execute("DELETE FROM local_interval_sites WHERE interval_id = ?1", id);
  if (!written) return Err{std::move(written).error()};
  return ok_unit;
}

// A held row that began before `since_ms` keeps only the time before it.
StoreResult<Unit> cut_row(db::Connection& conn, const db::IntervalRow& row, std::int64_t since_ms) {
  const std::string& id = row.interval_id;
  const std::int64_t started_at = row.started_at_ms;
  const std::int64_t total = util::floor_div(since_ms - started_at, 1000);
  if (total < 1) return delete_row(conn, id);
  if (auto r = cut_sites(conn, id, total); !r) return r;
  const std::int64_t active = std::min(total, row.active_seconds);
  const std::int64_t percentage =
      std::llround(static_cast<double>(active) * 100.0 / static_cast<double>(total));
  auto updated = conn.execute(
      "UPDATE local_intervals SET ended_at = ?2, total_seconds = ?3, active_seconds = ?4,\n"
      "idle_seconds = ?5, activity_percentage = ?6, kept_idle_seconds = MIN(kept_idle_seconds, ?3),\n"
      "apps_json = ?7 WHERE interval_id = ?1",
      id, started_at + total * 1000, total, active, total - active, percentage, cut_usage(row.apps_json, total));
  if (!updated) return Err{std::move(updated).error()};
  return ok_unit;
}

}  // namespace

StoreResult<std::vector<std::string>> discard_idle(db::Connection& conn, std::int64_t since_ms) {
  auto tx = db::begin_transaction(conn);
  if (!tx) return Err{std::move(tx).error()};
  const db::Value since(since_ms);
  const std::string in_held = std::string("interval_id IN (") + kHeldUnsent + ")";

  auto files = db::collect_screenshot_files(conn, "captured_at >= ?1 AND " + in_held, since);
  if (!files) return files;
  if (auto r = conn.execute("DELETE FROM local_screenshots WHERE captured_at >= ?1\nAND " + in_held, since_ms); !r) {
    return Err{std::move(r).error()};
  }
  auto later_files = db::collect_screenshot_files(
      conn, "interval_id IN (SELECT interval_id FROM local_intervals WHERE synced = 0 AND held = 1 AND started_at >= ?1)",
      since);
  if (!later_files) return later_files;
  files->insert(files->end(), later_files->begin(), later_files->end());
  if (auto r = db::delete_interval_sites(conn, "synced = 0 AND held = 1 AND started_at >= ?1", since); !r) {
    return Err{std::move(r).error()};
  }
  if (auto r = conn.execute("DELETE FROM local_intervals WHERE synced = 0 AND held = 1 AND started_at >= ?1", since_ms);
      !r) {
    return Err{std::move(r).error()};
  }

  auto straddling = conn.query(std::string("SELECT ") + db::kIntervalColumns +
                                   " FROM local_intervals WHERE synced = 0 AND held = 1 AND ended_at > ?1",
                               since_ms);
  if (!straddling) return Err{std::move(straddling).error()};
  for (const db::Row& row : *straddling) {
    if (auto r = cut_row(conn, db::interval_row_from(row), since_ms); !r) return Err{std::move(r).error()};
  }
  if (auto r = conn.execute("UPDATE local_intervals SET held = 0, hold_until = NULL WHERE synced = 0"); !r) {
    return Err{std::move(r).error()};
  }
  if (auto c = tx->commit(); !c) return Err{std::move(c).error()};
  return files;
}

}  // namespace quorvel::engine
