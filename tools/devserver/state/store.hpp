#pragma once
// The server's SQLite file and the lock that serialises every use of it: the
// HTTP worker threads take turns on the one connection.
#include <filesystem>
#include <memory>
#include <mutex>
#include <utility>

#include "db/connection.hpp"

namespace quorvel::devserver {

class Store {
 public:
  // Opens (creating when missing) DIR/devserver.sqlite3 and its tables.
  static db::StoreResult<std::unique_ptr<Store>> open(const std::filesystem::path& data_dir);

  // Runs `fn(connection)` under the lock and returns what it returns.
  template <typename F>
  auto with(F&& fn) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(fn)(conn_);
  }

  const std::filesystem::path& data_dir() const { return data_dir_; }

 private:
  Store(std::filesystem::path data_dir, db::Connection conn)
      : data_dir_(std::move(data_dir)), conn_(std::move(conn)) {}

  std::filesystem::path data_dir_;
  std::mutex mutex_;
  db::Connection conn_;
};

}  // namespace quorvel::devserver
