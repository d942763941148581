#pragma once
// The object storage behind the upload URLs: files under DIR/objects, one per
// key, plus a row per object so the interval ingest can ask what arrived.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "state/store.hpp"
#include "util/json.hpp"

namespace quorvel::devserver {

class ObjectStorage {
 public:
  explicit ObjectStorage(Store& store) : store_(store), root_(store.data_dir() / "objects") {}

  db::StoreResult<Unit> put(const std::string& key, const std::string& bytes,
                            const std::string& content_type, std::int64_t now_ms);
  db::StoreResult<bool> exists(db::Connection& conn, const std::string& key) const;
  db::StoreResult<Json> list();

 private:
  Store& store_;
  std::filesystem::path root_;
  // PUTs stored per key by this process, so a test can tell an upload sent
  // twice from one stored once.
  std::mutex stores_mutex_;
  std::map<std::string, std::int64_t> stores_;
};

}  // namespace quorvel::devserver
