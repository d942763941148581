#include "state/object_storage.hpp"

#include <fstream>
#include <system_error>

#include "server_clock.hpp"

namespace quorvel::devserver {

db::StoreResult<Unit> ObjectStorage::put(const std::string& key, const std::string& bytes,
                                         const std::string& content_type, std::int64_t now_ms) {
  const std::filesystem::path file = root_ / key;
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec)
    return Err{
        db::StoreError{"cannot create " + file.parent_path().string() + ": " + ec.message()}};
  // Written beside the target and renamed, so a reader never sees half an object.
  const std::filesystem::path partial = file.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return Err{db::StoreError{"cannot write " + partial.string()}};
  }
  std::filesystem::rename(partial, file, ec);
  if (ec) return Err{db::StoreError{"cannot rename " + partial.string() + ": " + ec.message()}};
  auto recorded = store_.with([&](db::Connection& conn) -> db::StoreResult<Unit> {
    auto done = conn.execute(
        "INSERT INTO objects (object_key, size_bytes, content_type, stored_at_ms) "
        "VALUES (?1, ?2, ?3, ?4) ON CONFLICT(object_key) DO UPDATE SET "
        "size_bytes = excluded.size_bytes, content_type = excluded.content_type, "
        "stored_at_ms = excluded.stored_at_ms",
        key, static_cast<std::int64_t>(bytes.size()), content_type, now_ms);
    if (!done) return Err{std::move(done).error()};
    return ok_unit;
  });
  if (recorded) {
    std::lock_guard lock(stores_mutex_);
    ++stores_[key];
  }
  return recorded;
}

db::StoreResult<bool> ObjectStorage::exists(db::Connection& conn, const std::string& key) const {
  auto row = conn.query_row("SELECT 1 FROM objects WHERE object_key = ?1", key);
  if (!row) return Err{std::move(row).error()};
  return row->has_value();
}

db::StoreResult<Json> ObjectStorage::list() {
  std::map<std::string, std::int64_t> stores;
  {
    std::lock_guard lock(stores_mutex_);
    stores = stores_;
  }
  return store_.with([&](db::Connection& conn) -> db::StoreResult<Json> {
    auto rows = conn.query(
        "SELECT object_key, size_bytes, content_type, stored_at_ms FROM objects "
        "ORDER BY stored_at_ms, object_key");
    if (!rows) return Err{std::move(rows).error()};
    Json out = Json::array();
    for (const auto& r : *rows) {
      Json o;
      o["key"] = r.text_at(0).value_or("");
      o["sizeBytes"] = r.int64_at(1);
      o["contentType"] = r.text_at(2).value_or("");
      o["storedAt"] = rfc3339(r.int64_at(3));
      const auto n = stores.find(o["key"].get<std::string>());
      o["timesStored"] = n == stores.end() ? 0 : n->second;
      out.push_back(std::move(o));
    }
    return out;
  });
}

}  // namespace quorvel::devserver
