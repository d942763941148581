// Which seconds count as active from idle notifications with a 1 s time-out,
// on made-up wall-clock times.
#include "activity/wayland_idle_seconds.hpp"

#include <gtest/gtest.h>

namespace quorvel::activity {
namespace {

constexpr std::int64_t kT0 = 1'700'000'400;  // the start of a ten-minute slot
constexpr std::int64_t ms(double seconds_after_t0) { return kT0 * 1000 + static_cast<std::int64_t>(seconds_after_t0 * 1000); }

struct Fixture {
  ActivityMonitor monitor{kT0 - 100};
  IdleNotificationSeconds seconds{monitor, 1000, ms(0)};
  Fixture() { monitor.set_counting(true); }
  std::int64_t active() const { return monitor.peek_segment(kT0, kT0 + 600).active_seconds; }
  bool second_active(std::int64_t s) const {
    return monitor.peek_segment(kT0 + s, kT0 + s + 1).active_seconds == 1;
  }
};

TEST(IdleNotificationSeconds, AStretchOfInputMarksItsSecondsAndNoKeysOrClicks) {
  Fixture f;
  f.seconds.idled(ms(1.0));  // idle from the start
  f.seconds.resumed(ms(10.2));
  for (double t : {11.05, 12.05, 13.05, 14.05}) f.seconds.tick(ms(t));
  EXPECT_EQ(f.monitor.last_input_at(), kT0 + 14);
  f.seconds.idled(ms(14.5));  // the last input was at 13.5
  EXPECT_TRUE(f.seconds.idle());
  EXPECT_EQ(f.active(), 4);
  for (int s : {10, 11, 12, 13}) EXPECT_TRUE(f.second_active(s)) << s;
  EXPECT_EQ(f.monitor.last_input_at(), kT0 + 13);
  const auto summary = f.monitor.peek_segment(kT0, kT0 + 600);
  EXPECT_EQ(summary.keystrokes, 0u);
  EXPECT_EQ(summary.mouse_clicks, 0u);
  EXPECT_EQ(f.seconds.next_tick_ms(ms(15)), -1);
}

TEST(IdleNotificationSeconds, NothingHappeningMarksNothing) {
  Fixture f;
  f.seconds.tick(ms(0.5));
  f.seconds.idled(ms(1.0));
  for (double t = 1.05; t < 30; t += 1) f.seconds.tick(ms(t));
  EXPECT_EQ(f.active(), 0);
  EXPECT_EQ(f.monitor.last_input_at(), kT0 - 100);  // when it was is not known
}

TEST(IdleNotificationSeconds, NoIdleWithinTheFirstTimeOutMeansInputFromThenOn) {
  Fixture f;
  EXPECT_EQ(f.seconds.next_tick_ms(ms(0.1)), ms(1.05));
  f.seconds.tick(ms(1.05));
  EXPECT_FALSE(f.seconds.idle());
  EXPECT_EQ(f.seconds.next_tick_ms(ms(1.05)), ms(2.05));
  f.seconds.tick(ms(2.05));
  f.seconds.tick(ms(3.05));
  EXPECT_EQ(f.active(), 2);  // seconds 1 and 2; which one of the first had input is unknown
  EXPECT_TRUE(f.second_active(1));
  EXPECT_TRUE(f.second_active(2));
  EXPECT_EQ(f.monitor.last_input_at(), kT0 + 3);
}

TEST(IdleNotificationSeconds, AnIdleReadJustAfterASecondEndedKeepsTheNextOneInactive) {
  Fixture f;
  f.seconds.idled(ms(1.0));
  f.seconds.resumed(ms(10.2));
  f.seconds.tick(ms(11.05));
  f.seconds.idled(ms(12.03));  // last input 11.03: second 11 had it, 12 did not
  f.seconds.tick(ms(12.05));
  f.seconds.tick(ms(13.05));
  EXPECT_EQ(f.active(), 2);
  EXPECT_TRUE(f.second_active(10));
  EXPECT_TRUE(f.second_active(11));
  EXPECT_EQ(f.monitor.last_input_at(), kT0 + 11);
}

TEST(IdleNotificationSeconds, ALateTickMarksOnlyTheLastSeconds) {
  Fixture f;
  f.seconds.idled(ms(1.0));
  f.seconds.resumed(ms(10.2));
  f.seconds.tick(ms(11.05));
  f.seconds.tick(ms(40.05));  // the thread stalled, or the clock was set forward
  EXPECT_EQ(f.active(), 3);   // 10, then 38 and 39
  EXPECT_TRUE(f.second_active(38));
  EXPECT_TRUE(f.second_active(39));
}

TEST(IdleNotificationSeconds, AClockSetBackMarksFromTheNewTimeOn) {
  Fixture f;
  f.seconds.idled(ms(1.0));
  f.seconds.resumed(ms(100.2));
  f.seconds.tick(ms(101.05));
  f.seconds.tick(ms(50.05));  // set back: nothing before the new time is marked
  f.seconds.tick(ms(51.05));
  EXPECT_TRUE(f.second_active(100));
  EXPECT_TRUE(f.second_active(50));
  EXPECT_EQ(f.active(), 2);
}

TEST(IdleNotificationSeconds, WithoutCountingOnlyTheLastInputMoves) {
  Fixture f;
  f.monitor.set_counting(false);
  f.seconds.idled(ms(1.0));
  f.seconds.resumed(ms(10.2));
  f.seconds.tick(ms(11.05));
  f.seconds.idled(ms(11.9));
  EXPECT_EQ(f.active(), 0);
  EXPECT_EQ(f.monitor.last_input_at(), kT0 + 10);
}

}  // namespace
}  // namespace quorvel::activity
