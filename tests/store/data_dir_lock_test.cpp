// The data-directory lock on file systems that refuse flock. The refusal is
// the kernel's own: a child process whose flock calls a seccomp filter answers
// with the errno such a mount gives.
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

#include "db/data_dir_lock.hpp"
#include "store_test_support.hpp"
#include "util/log.hpp"

namespace quorvel::test {
namespace {

bool refuse_flock_with(int error) {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_flock, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Runs acquire in a child whose flock fails with `error`; returns what it saw:
// "ok" or the error text, then the db logger's lines.
std::string acquire_where_flock_fails(const TempDir& dir, int error) {
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    std::string report;
    if (!refuse_flock_with(error)) {
      report = "no seccomp";
    } else {
      LogCapture logs(log::db());
      auto lock = db::DataDirLock::acquire(dir.path());
      report = lock.ok() ? "ok" : lock.error().message;
      for (const std::string& line : logs.lines()) report += "\n" + line;
    }
    [[maybe_unused]] auto written = ::write(out[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string report;
  char buffer[512];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return report;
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
