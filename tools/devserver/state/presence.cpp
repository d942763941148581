#include "state/presence.hpp"

namespace quorvel::devserver {

db::StoreResult<Unit> record_presence(db::Connection& conn, const std::string& user_id,
                                      const std::string& device_key, const std::string& device_name,
                                      bool tracking, std::int64_t now_ms) {
  // A run goes on while heartbeats keep saying "tracking" in time; otherwise
  // this heartbeat starts a new one.
  auto done = conn.execute(
      "INSERT INTO device_presence (user_id, device_key, device_name, tracking, "
      "tracking_since_ms, last_seen_ms) VALUES (?1, ?2, ?3, ?4, CASE WHEN ?4 THEN ?5 END, ?5) "
      "ON CONFLICT(user_id, device_key) DO UPDATE SET device_name = excluded.device_name, "
      "tracking = excluded.tracking, "
      "tracking_since_ms = CASE WHEN NOT excluded.tracking THEN NULL "
      "  WHEN device_presence.tracking AND device_presence.last_seen_ms >= ?5 - ?6 "
      "  THEN device_presence.tracking_since_ms ELSE ?5 END, "
      "last_seen_ms = excluded.last_seen_ms",
      user_id, device_key, device_name, tracking, now_ms, kPresenceFreshMs);
  if (!done) return Err{std::move(done).error()};
  return ok_unit;
}

db::StoreResult<std::optional<OtherDevice>> tracking_elsewhere(db::Connection& conn,
                                                               const std::string& user_id,
                                                               const std::string& device_key,
                                                               std::int64_t now_ms) {
  auto row = conn.query_row(
      "SELECT device_name, tracking_since_ms FROM device_presence "
      "WHERE user_id = ?1 AND device_key <> ?2 AND tracking = 1 AND last_seen_ms >= ?3 "
      "ORDER BY last_seen_ms DESC LIMIT 1",
      user_id, device_key, now_ms - kPresenceFreshMs);
  if (!row) return Err{std::move(row).error()};
  if (!*row) return std::optional<OtherDevice>{};
  return std::optional<OtherDevice>{
      OtherDevice{(*row)->text_at(0).value_or(""), (*row)->int64_at(1)}};
}

}  // namespace quorvel::devserver
