// The system's time zone changing under a running agent, the way the system
// changes it: TZ unset and the zone file replaced. The test runs in a child
// with its own mount namespace, where a private file stands at the zone
// file's place, so the machine's zone is never touched.
#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "util/local_time.hpp"

namespace {

namespace fs = std::filesystem;
using quorvel::util::local_day_bounds_ms;
using quorvel::util::local_day_window_s;
using quorvel::util::local_week_window_s;

// 2027-01-15 (a Friday) 12:00 UTC: 13:00 in Berlin, 07:00 in New York.
constexpr std::int64_t kNoon = 1'800'000'000 + 4 * 3600;
constexpr std::int64_t kBerlinMidnight = kNoon - 13 * 3600;
constexpr std::int64_t kNewYorkMidnight = kNoon - 7 * 3600;
constexpr std::int64_t kBerlinMonday = kBerlinMidnight - 4 * 86'400;
constexpr std::int64_t kNewYorkMonday = kNewYorkMidnight - 4 * 86'400;

struct Readings {
  std::int64_t day_start[3];
  std::int64_t today_start_ms[3];
  std::int64_t week_start[3];
};

std::string zone_bytes(const char* name) {
  std::ifstream in(fs::path("/usr/share/zoneinfo") / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

void read_at(Readings& r, int i, std::int64_t now) {
  r.day_start[i] = local_day_window_s(now).start_s;
  r.today_start_ms[i] = local_day_bounds_ms(now * 1000).start_ms;
  r.week_start[i] = local_week_window_s(now).start_s;
}

// In the child: Berlin's zone at the system's zone file, then New York's in
// its place, read 30 s and 61 s later. Returns why it could not run.
std::string in_private_zone(const fs::path& dir, Readings& r) {
  const std::string berlin = zone_bytes("Europe/Berlin");
  const std::string new_york = zone_bytes("America/New_York");
  if (berlin.empty() || new_york.empty()) return "no zoneinfo files";
  const fs::path file = dir / "localtime";
  if (!write_file(file, berlin)) return "cannot write the private zone file";
  if (::unshare(CLONE_NEWNS) != 0) return "no mount namespace here";
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount(file.c_str(), "/etc/localtime", nullptr, MS_BIND, nullptr) != 0) {
    return std::string("cannot bind the zone file: ") + std::strerror(errno);
  }
  ::unsetenv("TZ");
  ::tzset();
  read_at(r, 0, kNoon);
  // The system installs a new file (a new link) rather than writing into the
  // old one: a second file bound on top is a new identity at the same place.
  const fs::path next = dir / "localtime.new";
  if (!write_file(next, new_york)) return "cannot write the second zone file";
  if (::mount(next.c_str(), "/etc/localtime", nullptr, MS_BIND, nullptr) != 0) {
    return std::string("cannot bind the second zone file: ") + std::strerror(errno);
  }
  read_at(r, 1, kNoon + 30);
  read_at(r, 2, kNoon + 61);
  return {};
}

TEST(LocalTimeZoneChange, TakesEffectWithinAMinuteTheSameDay) {
  const fs::path dir = fs::temp_directory_path() / ("quorvel-zone-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    Readings r{};
    const std::string why = in_private_zone(dir, r);
    const std::uint32_t n = static_cast<std::uint32_t>(why.size());
    (void)!::write(fds[1], &n, sizeof n);
    if (n > 0) (void)!::write(fds[1], why.data(), n);
    else (void)!::write(fds[1], &r, sizeof r);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string got;
  std::array<char, 512> buf{};
  for (ssize_t k; (k = ::read(fds[0], buf.data(), buf.size())) > 0;) got.append(buf.data(), static_cast<size_t>(k));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  fs::remove_all(dir);
  ASSERT_GE(got.size(), sizeof(std::uint32_t));
  std::uint32_t n = 0;
  std::memcpy(&n, got.data(), sizeof n);
  if (n > 0) GTEST_SKIP() << got.substr(sizeof n);
  ASSERT_EQ(got.size(), sizeof n + sizeof(Readings));
  Readings r{};
  std::memcpy(&r, got.data() + sizeof n, sizeof r);

  struct Expected {
    const char* when;
    std::int64_t midnight, monday;
  };
  const Expected expected[] = {
      {"in Berlin", kBerlinMidnight, kBerlinMonday},
      // The file is looked at once a minute at most, not on every call.
      {"30 s after the change", kBerlinMidnight, kBerlinMonday},
      {"61 s after the change", kNewYorkMidnight, kNewYorkMonday},
  };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].when);
    EXPECT_EQ(r.day_start[i], expected[i].midnight);
    EXPECT_EQ(r.today_start_ms[i], expected[i].midnight * 1000);
    EXPECT_EQ(r.week_start[i], expected[i].monday);
  }
}

}  // namespace
