// A time namespace whose boot-time clock is ten days ahead of its monotonic
// clock looks, to a process inside it, like a machine that has slept for ten
// days: the host's monotonic clock must follow the clock that counts sleep.
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "host/desktop_host.hpp"
#include "host/host_clock.hpp"

namespace {

using quorvel::host::clock_ms;

constexpr std::int64_t kAsleepMs = 10LL * 24 * 3600 * 1000;

struct Readings {
  std::int64_t boot_before, mono_before;
  std::int64_t host, boot_helper, mono_helper;
  std::int64_t boot_after, mono_after;
};

Readings read_clocks() {
  Readings r{};
  r.boot_before = clock_ms(CLOCK_BOOTTIME);
  r.mono_before = clock_ms(CLOCK_MONOTONIC);
  quorvel::host::DesktopHost host(nullptr, quorvel::wayland::DesktopSession{});
  r.host = host.monotonic_ms();
  r.boot_helper = clock_ms(CLOCK_BOOTTIME);
  r.mono_helper = clock_ms(CLOCK_MONOTONIC);
  r.boot_after = clock_ms(CLOCK_BOOTTIME);
  r.mono_after = clock_ms(CLOCK_MONOTONIC);
  return r;
}

bool write_all(int fd, const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// The readings of a grandchild that runs in a fresh time namespace (the
// namespace applies to the children of the process that made it). An empty
// string when it ran; otherwise why it could not.
std::string readings_after_sleep(Readings& out) {
  int fds[2];
  if (::pipe(fds) != 0) return std::strerror(errno);
  const pid_t child = ::fork();
  if (child < 0) return std::strerror(errno);
  if (child == 0) {
    ::close(fds[0]);
    char status = 0;
    if (::unshare(CLONE_NEWTIME) != 0) {
      status = 1;
      write_all(fds[1], &status, 1);
      ::_exit(0);
    }
    const std::string offsets = "boottime " + std::to_string(kAsleepMs / 1000) + " 0\n";
    const int f = ::open("/proc/self/timens_offsets", O_WRONLY);
    if (f < 0 || ::write(f, offsets.data(), offsets.size()) != static_cast<ssize_t>(offsets.size())) {
      status = 2;
      write_all(fds[1], &status, 1);
      ::_exit(0);
    }
    ::close(f);
    const pid_t inside = ::fork();
    if (inside == 0) {
      const Readings r = read_clocks();
      write_all(fds[1], &status, 1);
      write_all(fds[1], &r, sizeof r);
      ::_exit(0);
    }
    int ws = 0;
    ::waitpid(inside, &ws, 0);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::array<char, 1 + sizeof(Readings)> buf{};
  size_t got = 0;
  while (got < buf.size()) {
    const ssize_t n = ::read(fds[0], buf.data() + got, buf.size() - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fds[0]);
  int ws = 0;
  ::waitpid(child, &ws, 0);
  if (got >= 1 && buf[0] == 1) return "no time namespace here (unshare refused)";
  if (got >= 1 && buf[0] == 2) return "the time namespace's offsets cannot be set";
  if (got != buf.size()) return "the child in the time namespace gave no readings";
  std::memcpy(&out, buf.data() + 1, sizeof out);
  return {};
}

class HostClockAfterSleep : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = readings_after_sleep(r_);
    if (!why.empty()) GTEST_SKIP() << why;
    // The namespace really separates the two clocks.
    ASSERT_GE(r_.boot_before - r_.mono_before, kAsleepMs - 1000);
  }
  Readings r_{};
};

TEST_F(HostClockAfterSleep, HostMonotonicClockCountsTimeAsleep) {
  EXPECT_GE(r_.host, r_.boot_before);
  EXPECT_LE(r_.host, r_.boot_after);
}

TEST_F(HostClockAfterSleep, ClockReadingFollowsTheClockAsked) {
  EXPECT_GE(r_.boot_helper, r_.boot_before);
  EXPECT_LE(r_.boot_helper, r_.boot_after);
  EXPECT_GE(r_.mono_helper, r_.mono_before);
  EXPECT_LE(r_.mono_helper, r_.mono_after);
}

}  // namespace
