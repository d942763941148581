#pragma once
// Local calendar windows (today, this week) in the process's time zone (TZ).
// A local midnight can be missing when clocks jump forward at 00:00; each
// window says what stands in for such a bound.
// With TZ unset the system's zone applies; a change of it is noticed within a
// minute of the `now` the windows are asked at.
#include <cstdint>

namespace quorvel::util {

struct DayWindow {
  std::int64_t start_ms;
  std::int64_t end_ms;
};

// [local midnight today, local midnight tomorrow) in unix ms, for today's
// total. A missing start becomes now - 1 day; a missing end, start + 1 day.
DayWindow local_day_bounds_ms(std::int64_t now_ms);

struct TimeWindow {
  std::int64_t start_s;
  std::int64_t end_s;

  bool operator==(const TimeWindow&) const = default;
};

// Daily limit window [local midnight today, local midnight tomorrow) in unix
// seconds. A missing start becomes 0; a missing end, start + 1 day.
TimeWindow local_day_window_s(std::int64_t now_s);

// Weekly limit window from local midnight of this week's Monday to the local
// midnight seven days later. A missing start becomes 0; a missing end,
// start + 7 days.
TimeWindow local_week_window_s(std::int64_t now_s);

}  // namespace quorvel::util
