// The data-directory lock on file systems that refuse flock. The refusal is
// the kernel's own, with the errno such a mount gives.
#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "db/data_dir_lock.hpp"
#include "store_test_support.hpp"
#include "support/refused_syscall.hpp"
#include "util/log.hpp"

namespace quorvel::test {
namespace {

// Runs acquire where flock fails with `error`; returns what it saw: "ok" or
// the error text, then the db logger's lines.
std::string acquire_where_flock_fails(const TempDir& dir, int error) {
  return in_child_refusing({SYS_flock}, error, [&] {
    LogCapture logs(log::db());
    auto lock = db::DataDirLock::acquire(dir.path());
    std::string report = lock.ok() ? "ok" : lock.error().message;
    for (const std::string& line : logs.lines()) report += "\n" + line;
    return report;
  });
}

TEST(DataDirLock, AFileSystemWithoutLocksWarnsAndGoesOnWhileOtherFailuresStillStop) {
  TempDir dir;
  log::init();
  const std::string where = dir.path().string();
  struct Case {
    int error;
    bool goes_on;
  };
  // ENOLCK is what NFS without a lock manager says; EOPNOTSUPP and EINVAL come
  // from CIFS and FUSE mounts; an I/O error is a real failure.
  for (const Case& c : {Case{ENOLCK, true}, Case{EOPNOTSUPP, true}, Case{EINVAL, true},
                        Case{ENOSYS, true}, Case{EIO, false}}) {
    SCOPED_TRACE(std::strerror(c.error));
    const std::string report = acquire_where_flock_fails(dir, c.error);
    if (c.goes_on) {
      EXPECT_EQ(report, "ok\nwarning quorvel_desktop_lib::db: the file system of " + where +
                            " keeps no locks (" + std::strerror(c.error) +
                            "); going on without the lock, so a second agent on it would not be "
                            "refused");
    } else {
      EXPECT_EQ(report, "cannot lock " + where + "/quorvel.lock: " + std::strerror(c.error));
    }
  }
  // A lock someone holds is still refused, file system support or not.
  auto first = db::DataDirLock::acquire(dir.path());
  ASSERT_TRUE(first.ok()) << first.error().message;
  EXPECT_EQ(acquire_where_flock_fails(dir, EWOULDBLOCK),
            "another Quorvel agent is already using " + where + "; quit it before starting this one");
}

}  // namespace
}  // namespace quorvel::test
