#include "db/data_dir_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "util/log.hpp"

namespace quorvel::db {

namespace {

// What a file system says when it keeps no locks at all (some NFS and CIFS
// mounts), as opposed to a lock that someone holds.
bool locks_unsupported(int error) {
  return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
}

}  // namespace

StoreResult<DataDirLock> DataDirLock::acquire(const std::filesystem::path& data_dir) {
  const std::filesystem::path file = data_dir / kLockFileName;
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    return Err{StoreError{"cannot open the lock file " + file.string() + ": " + std::strerror(errno)}};
  }
  // flock, not fcntl: its lock belongs to this open file, so a second open in
  // the same process is refused too, and closing some other descriptor of
  // the file elsewhere in the process cannot drop it.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EWOULDBLOCK) {
      ::close(fd);
      return Err{StoreError{"another Quorvel agent is already using " + data_dir.string() +
                            "; quit it before starting this one"}};
    }
    // A home on such a file system must still start: the lock only guards
    // against a second agent, which is rare, while refusing would stop every start.
    if (locks_unsupported(error)) {
      log::warn(log::db(),
                "the file system of {} keeps no locks ({}); going on without the lock, so a second "
                "agent on it would not be refused",
                data_dir.string(), std::strerror(error));
      return DataDirLock(fd);
    }
    ::close(fd);
    return Err{StoreError{"cannot lock " + file.string() + ": " + std::strerror(error)}};
  }
  return DataDirLock(fd);
}

DataDirLock::DataDirLock(DataDirLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DataDirLock& DataDirLock::operator=(DataDirLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

DataDirLock::~DataDirLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace quorvel::db
