#include "db/kv.hpp"

namespace quorvel::db {

StoreResult<std::optional<std::string>> kv_get(Connection& conn, std::string_view key) {
  auto row = conn.query_row(cached("SELECT value FROM kv WHERE key = ?1"), key);
  if (!row) return Err{std::move(row).error()};
  if (!*row) return std::optional<std::string>{};
  return (*row)->text_at(0);
}

StoreResult<Unit> kv_set(Connection& conn, std::string_view key, std::string_view value) {
  auto changed = conn.execute(
      cached("INSERT INTO kv (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = "
             "excluded.value"),
      key, value);
  if (!changed) return Err{std::move(changed).error()};
  return ok_unit;
}

StoreResult<Unit> kv_delete(Connection& conn, std::string_view key) {
  auto changed = conn.execute(cached("DELETE FROM kv WHERE key = ?1"), key);
  if (!changed) return Err{std::move(changed).error()};
  return ok_unit;
}

}  // namespace quorvel::db
