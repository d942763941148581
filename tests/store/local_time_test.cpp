// Local day and week windows across daylight-saving changes and missing
// midnights. Expected bounds are written as UTC instants with the zone's
// known offsets, independent of the C library under test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <ctime>
#include <optional>
#include <string>

#include "support/scoped_env.hpp"
#include "util/local_time.hpp"

namespace quorvel::test {
namespace {

using util::TimeWindow;

std::int64_t utc(int y, unsigned m, unsigned d, int h = 0, int min = 0) {
  namespace c = std::chrono;
  const c::sys_days date{c::year{y} / c::month{m} / c::day{d}};
  return c::duration_cast<c::seconds>(date.time_since_epoch()).count() + h * 3600 + min * 60;
}

// Switches the process's time zone for one test and restores it after.
class ZoneTest : public ::testing::Test {
 protected:
  void SetUp() override { env_.keep("TZ"); }
  void TearDown() override {
    env_.restore();
    tzset();
  }
  static void use_zone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }
  ScopedEnv env_;
};

struct Case {
  const char* name;
  const char* zone;
  std::int64_t now_s;
  TimeWindow expected;
};

TEST_F(ZoneTest, DayWindows) {
  constexpr std::int64_t kDay = 86'400;
  const Case cases[] = {
      {"Berlin, ordinary day", "Europe/Berlin", utc(2024, 5, 15, 10),
       {utc(2024, 5, 14, 22), utc(2024, 5, 15, 22)}},
      {"Berlin, 23-hour day", "Europe/Berlin", utc(2024, 3, 31, 10),
       {utc(2024, 3, 30, 23), utc(2024, 3, 31, 22)}},
      {"Berlin, 25-hour day", "Europe/Berlin", utc(2024, 10, 27, 11),
       {utc(2024, 10, 26, 22), utc(2024, 10, 27, 23)}},
      {"Berlin, first second of the day", "Europe/Berlin", utc(2024, 10, 26, 22),
       {utc(2024, 10, 26, 22), utc(2024, 10, 27, 23)}},
      {"Berlin, last second of the day", "Europe/Berlin", utc(2024, 10, 26, 22) - 1,
       {utc(2024, 10, 25, 22), utc(2024, 10, 26, 22)}},
      {"Sao Paulo, midnight skipped at the start", "America/Sao_Paulo", utc(2018, 11, 4, 14),
       {0, utc(2018, 11, 5, 2)}},
      {"Sao Paulo, midnight skipped at the end", "America/Sao_Paulo", utc(2018, 11, 3, 15),
       {utc(2018, 11, 3, 3), utc(2018, 11, 3, 3) + kDay}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    use_zone(c.zone);
    EXPECT_EQ(util::local_day_window_s(c.now_s), c.expected);
  }
}

TEST_F(ZoneTest, TodayInMillisecondsFallsBackToTheLastDay) {
  constexpr std::int64_t kDayMs = 86'400'000;
  struct MsCase {
    const char* name;
    const char* zone;
    std::int64_t now_ms;
    std::int64_t start_ms;
    std::int64_t end_ms;
  };
  const std::int64_t now_4th = utc(2018, 11, 4, 14) * 1000 + 250;
  const MsCase cases[] = {
      {"Berlin, 25-hour day", "Europe/Berlin", utc(2024, 10, 27, 11) * 1000 + 999,
       utc(2024, 10, 26, 22) * 1000, utc(2024, 10, 27, 23) * 1000},
      {"Sao Paulo, start skipped", "America/Sao_Paulo", now_4th, now_4th - kDayMs,
       utc(2018, 11, 5, 2) * 1000},
      {"Sao Paulo, end skipped", "America/Sao_Paulo", utc(2018, 11, 3, 15) * 1000,
       utc(2018, 11, 3, 3) * 1000, utc(2018, 11, 3, 3) * 1000 + kDayMs},
  };
  for (const MsCase& c : cases) {
    SCOPED_TRACE(c.name);
    use_zone(c.zone);
    const util::DayWindow day = util::local_day_bounds_ms(c.now_ms);
    EXPECT_EQ(day.start_ms, c.start_ms);
    EXPECT_EQ(day.end_ms, c.end_ms);
  }
}

TEST_F(ZoneTest, WeekWindows) {
  constexpr std::int64_t kWeek = 7 * 86'400;
  const Case cases[] = {
      {"Berlin, Sunday of a 167-hour week", "Europe/Berlin", utc(2024, 3, 31, 10),
       {utc(2024, 3, 24, 23), utc(2024, 3, 31, 22)}},
      {"Berlin, first minute of Monday", "Europe/Berlin", utc(2024, 10, 27, 23),
       {utc(2024, 10, 27, 23), utc(2024, 11, 3, 23)}},
      {"Berlin, last second of Sunday", "Europe/Berlin", utc(2024, 10, 27, 23) - 1,
       {utc(2024, 10, 20, 22), utc(2024, 10, 27, 23)}},
      {"Sao Paulo, Monday midnight skipped at the start", "America/Sao_Paulo",
       utc(1997, 10, 8, 14), {0, utc(1997, 10, 13, 2)}},
      {"Sao Paulo, Monday midnight skipped at the end", "America/Sao_Paulo",
       utc(1997, 10, 1, 15), {utc(1997, 9, 29, 3), utc(1997, 9, 29, 3) + kWeek}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    use_zone(c.zone);
    EXPECT_EQ(util::local_week_window_s(c.now_s), c.expected);
  }
}

}  // namespace
}  // namespace quorvel::test
