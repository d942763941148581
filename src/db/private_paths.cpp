#include "db/private_paths.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace quorvel::db {

namespace fs = std::filesystem;

namespace {

StoreError errno_error() { return StoreError{std::generic_category().message(errno)}; }

}  // namespace

StoreResult<Unit> create_private_dir(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Err{StoreError{ec.message()}};
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (ec) return Err{StoreError{ec.message()}};
  return ok_unit;
}

StoreResult<Unit> prepare_private_db_file(const fs::path& db_file) {
  const int fd = ::open(db_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return Err{errno_error()};
  const bool narrowed = ::fchmod(fd, 0600) == 0;
  const StoreError error = narrowed ? StoreError{} : errno_error();
  ::close(fd);
  if (!narrowed) return Err{error};
  for (const char* suffix : {"-wal", "-shm"}) {
    const fs::path side = fs::path(db_file.native() + suffix);
    if (::chmod(side.c_str(), 0600) != 0 && errno != ENOENT) return Err{errno_error()};
  }
  return ok_unit;
}

}  // namespace quorvel::db
