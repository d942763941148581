#pragma once
// One process at a time works on a data directory: two agents (or an agent
// and the simulator) draining the same queue would upload every interval
// twice and close each other's open rows at start-up.
#include <filesystem>

#include "db/store_error.hpp"

namespace quorvel::db {

inline constexpr const char* kLockFileName = "quorvel.lock";

// An advisory lock on a file inside the data directory, held while the object
// lives. The kernel drops it when the process ends however it ends, and the
// descriptor is not inherited by a program started with exec.
class DataDirLock {
 public:
  // Fails at once, with a text that names the directory, when another open
  // lock (from any process, this one included) holds it. On a file system
  // that keeps no locks it logs a warning and succeeds without one.
  static StoreResult<DataDirLock> acquire(const std::filesystem::path& data_dir);

  DataDirLock(DataDirLock&& other) noexcept;
  DataDirLock& operator=(DataDirLock&& other) noexcept;
  DataDirLock(const DataDirLock&) = delete;
  DataDirLock& operator=(const DataDirLock&) = delete;
  ~DataDirLock();

 private:
  explicit DataDirLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace quorvel::db
