#include "util/local_time.hpp"

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <string>
#include <ctime>
#include <optional>

#include "util/slot_math.hpp"

namespace quorvel::util {

namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

constexpr std::int64_t kDaySeconds = 86'400;

std::optional<sys_days> local_date(std::int64_t unix_s) {
  const std::time_t t = static_cast<std::time_t>(unix_s);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return std::nullopt;
  return sys_days{std::chrono::year{tm.tm_year + 1900} / (tm.tm_mon + 1) / tm.tm_mday};
}

// Unix seconds of 00:00 local time on `date`, or nullopt when the clocks skip
// that moment. mktime moves a skipped 00:00 to the first existing time after
// it, so the fields it hands back reveal the gap.
std::optional<std::int64_t> compute_local_midnight_s(sys_days date) {
  const year_month_day ymd{date};
  std::tm tm{};
  tm.tm_year = static_cast<int>(ymd.year()) - 1900;
  tm.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
  tm.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  const bool same_moment = tm.tm_hour == 0 && tm.tm_min == 0 && tm.tm_sec == 0 &&
                           tm.tm_mday == static_cast<int>(static_cast<unsigned>(ymd.day()));
  if (!same_moment) return std::nullopt;
  return static_cast<std::int64_t>(t);
}

// With TZ unset the system's zone file decides; it is replaced when the
// system's zone changes.
constexpr const char* kSystemZoneFile = "/etc/localtime";
constexpr std::int64_t kZoneCheckSeconds = 60;

struct ZoneFileId {
  dev_t dev = 0;
  ino_t ino = 0;
  std::int64_t mtime_ns = 0;
  off_t size = 0;
  bool operator==(const ZoneFileId&) const = default;
};

std::optional<ZoneFileId> zone_file_id() {
  struct stat st {};
  if (::stat(kSystemZoneFile, &st) != 0) return std::nullopt;
  return ZoneFileId{st.st_dev, st.st_ino,
                    static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec, st.st_size};
}

// The zone the windows are computed in: TZ, and with TZ unset a count that
// moves each time the system's zone file is seen to change. The file is looked
// at once a minute (of the caller's clock) at most, so the tick stays free of
// a stat per call; a change is taken into the C library's zone at once.
struct Zone {
  std::optional<std::string> tz;
  std::uint64_t file_generation = 0;
  bool operator==(const Zone&) const = default;
};

Zone current_zone(std::int64_t now_s) {
  thread_local std::optional<std::int64_t> checked_at;
  thread_local std::optional<ZoneFileId> seen;
  thread_local std::uint64_t generation = 0;
  const char* tz = std::getenv("TZ");
  if (tz) return Zone{std::string(tz), 0};
  if (!checked_at || now_s - *checked_at >= kZoneCheckSeconds || now_s < *checked_at) {
    checked_at = now_s;
    const std::optional<ZoneFileId> id = zone_file_id();
    if (id != seen) {
      seen = id;
      ++generation;
      ::tzset();
    }
  }
  return Zone{std::nullopt, generation};
}

// mktime re-reads the zone (a stat of /etc/localtime) on every call, and the
// windows are asked for several times a second; a date's midnight only
// changes with the zone, so the last few are kept per zone.
std::optional<std::int64_t> local_midnight_s(sys_days date, const Zone& zone) {
  struct Entry {
    Zone zone;
    std::int64_t day = 0;
    std::optional<std::int64_t> midnight;
    bool used = false;
  };
  thread_local std::array<Entry, 4> cache;
  thread_local std::size_t next = 0;
  const std::int64_t day = date.time_since_epoch().count();
  for (const Entry& e : cache) {
    if (e.used && e.day == day && e.zone == zone) return e.midnight;
  }
  Entry& slot = cache[next];
  next = (next + 1) % cache.size();
  slot = Entry{zone, day, compute_local_midnight_s(date), true};
  return slot.midnight;
}

sys_days monday_of(sys_days date) {
  const std::chrono::weekday wd{date};
  return date - days{wd.iso_encoding() - 1};
}

}  // namespace

DayWindow local_day_bounds_ms(std::int64_t now_ms) {
  constexpr std::int64_t kDayMs = kDaySeconds * 1000;
  const Zone zone = current_zone(floor_div(now_ms, 1000));
  const auto today = local_date(floor_div(now_ms, 1000));
  const auto start_s = today ? local_midnight_s(*today, zone) : std::nullopt;
  const std::int64_t start_ms = start_s ? *start_s * 1000 : now_ms - kDayMs;
  const auto end_s = today ? local_midnight_s(*today + days{1}, zone) : std::nullopt;
  return DayWindow{start_ms, end_s ? *end_s * 1000 : start_ms + kDayMs};
}

TimeWindow local_day_window_s(std::int64_t now_s) {
  const Zone zone = current_zone(now_s);
  const auto today = local_date(now_s);
  const auto start = today ? local_midnight_s(*today, zone) : std::nullopt;
  const std::int64_t start_s = start.value_or(0);
  const auto end = today ? local_midnight_s(*today + days{1}, zone) : std::nullopt;
  return TimeWindow{start_s, end.value_or(start_s + kDaySeconds)};
}

TimeWindow local_week_window_s(std::int64_t now_s) {
  const Zone zone = current_zone(now_s);
  const auto today = local_date(now_s);
  const auto monday = today ? std::optional<sys_days>(monday_of(*today)) : std::nullopt;
  const auto start = monday ? local_midnight_s(*monday, zone) : std::nullopt;
  const std::int64_t start_s = start.value_or(0);
  const auto end = monday ? local_midnight_s(*monday + days{7}, zone) : std::nullopt;
  return TimeWindow{start_s, end.value_or(start_s + 7 * kDaySeconds)};
}

}  // namespace quorvel::util
