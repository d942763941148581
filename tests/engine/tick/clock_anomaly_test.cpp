// What a moved wall clock or a sleep does to the running timer: the session's
// own times follow the clock, nothing is negative or in the future, the rows
// recorded before the change stay, and the idle question measures time awake.
#include <algorithm>

#include "engine/timer_fixture.hpp"

namespace quorvel::test {
namespace {

class ClockAnomalyTest : public TimerTest {
 protected:
  ClockAnomalyTest() : TimerTest(at_utc(12, 3, 0) * 1000) {}

  std::vector<Json> ticks() { return events("quorvel://tick"); }

  // No row ends after now or overlaps the next one.
  void expect_sane_rows() {
    const auto rows = intervals();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_LE(rows[i].ended_at, now_s()) << "row " << i << " ends in the future";
      EXPECT_GE(rows[i].total_seconds, 0);
      if (i + 1 < rows.size()) {
        EXPECT_LE(rows[i].ended_at, rows[i + 1].started_at) << "rows " << i << " overlap";
      }
    }
  }
};

// The clock set back an hour at 12:03:10, a key at 12:03:05.
TEST_F(ClockAnomalyTest, SetBackAnHourTheSessionsTimesFollowTheClock) {
  start_ok();
  advance(5);
  input();
  advance(5);  // 12:03:10
  clock->jump_wall(-3600'000);
  advance(1);  // 11:03:11
  auto rows = intervals();
  ASSERT_EQ(rows.size(), 2u);
  // The 11 s before the change are carried into the new clock, ending where
  // the next segment starts.
  const StoredInterval real = rows[0];
  EXPECT_EQ(real.started_at, at_utc(11, 3, 0));
  EXPECT_EQ(real.ended_at, at_utc(11, 3, 11));
  EXPECT_FALSE(real.is_open);
  EXPECT_EQ(rows[1].started_at, at_utc(11, 3, 11));
  EXPECT_EQ(real.active_seconds, 1);
  // The key came 6 s before the close: no grace period.
  EXPECT_FALSE(real.hold_until);
  EXPECT_EQ(snapshot()["elapsedSessionSeconds"], 11);
  EXPECT_EQ(snapshot()["sessionStartedAt"], rfc(at_utc(11, 3, 0)));

  advance(294);  // 11:08:05, 300 s after the key in the new clock
  const auto asked = events("quorvel://idle");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], (Json{{"idleSince", rfc(at_utc(11, 3, 6))},
                            {"idleSeconds", 299},
                            {"autoStopAt", rfc(at_utc(11, 18, 5))}}));
  advance(600);  // no answer
  EXPECT_FALSE(tracking());
  EXPECT_EQ(snapshot()["notice"]["at"], rfc(at_utc(11, 3, 6)));
  rows = intervals();
  // What was tracked before the change stays, with its key press, up to the
  // idle start; nothing after it does.
  const auto kept = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.id == real.id; });
  ASSERT_NE(kept, rows.end());
  EXPECT_EQ(kept->total_seconds, 6);
  EXPECT_EQ(kept->active_seconds, 1);
  for (const auto& row : rows) {
    if (row.id != real.id) {
      EXPECT_LE(row.ended_at, at_utc(11, 3, 6)) << row.started_at;
    }
  }
  expect_sane_rows();
  EXPECT_EQ(snapshot()["todayTotalSeconds"], 6);
}

// Jumps back with and without a slot boundary crossed, with and without an
// idle question open at the time.
struct BackwardJump {
  const char* name;
  std::int64_t jump_s;
  bool question_open;
};

class BackwardJumpTest : public ClockAnomalyTest, public ::testing::WithParamInterface<BackwardJump> {};

TEST_P(BackwardJumpTest, NothingNegativeInTheFutureOrDeleted) {
  const BackwardJump c = GetParam();
  start_ok();
  input();
  advance(c.question_open ? 300 : 5);  // the question comes 300 s after the key
  ASSERT_EQ(snapshot()["idle"].is_null(), !c.question_open);
  const std::int64_t before = now_s();
  clock->jump_wall(c.jump_s * 1000);
  advance(1);
  const Json snap = snapshot();
  EXPECT_GE(snap["elapsedSessionSeconds"].get<std::int64_t>(), before - at_utc(12, 3, 0));
  if (c.question_open) {
    const auto idle_since = util::parse_rfc3339_ms(snap["idle"]["idleSince"].get<std::string>());
    const auto auto_stop = util::parse_rfc3339_ms(snap["idle"]["autoStopAt"].get<std::string>());
    ASSERT_TRUE(idle_since && auto_stop);
    EXPECT_LE(*idle_since / 1000, now_s());
    EXPECT_LT(*idle_since, *auto_stop);
    EXPECT_GT(*auto_stop / 1000, now_s());
  }
  advance(1200);  // asked, if not yet, and stopped for want of an answer
  EXPECT_FALSE(tracking());
  expect_sane_rows();
  // The key's second, recorded before the jump, is still in the queue.
  std::int64_t active = 0;
  for (const auto& row : intervals()) active += row.active_seconds;
  EXPECT_EQ(active, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, BackwardJumpTest,
                         ::testing::Values(BackwardJump{"WithinTheSlot", -121, false},
                                           BackwardJump{"AcrossASlotBoundary", -400, false},
                                           BackwardJump{"AnHour", -3600, false},
                                           BackwardJump{"WithinTheSlotAsked", -150, true},
                                           BackwardJump{"AcrossASlotBoundaryAsked", -700, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClockAnomalyTest, TodaysTotalNeverDipsAcrossAJump) {
  start_ok();
  advance(120);
  host->clear_events();
  clock->jump_wall(3600'000);
  advance(6);
  std::int64_t last = 120;
  for (const Json& t : ticks()) {
    const std::int64_t today = t["todayTotalSeconds"].get<std::int64_t>();
    EXPECT_GE(today, last);
    last = today;
  }
  EXPECT_EQ(last, 126);
}

class SuspendTest : public TimerTest {
 protected:
  SuspendTest() : TimerTest(at_utc(10, 3, 0) * 1000) {}
  void suspend(std::int64_t seconds) {
    scheduler->jump(seconds * 1000);
    advance(0);
  }
};

TEST_F(SuspendTest, BackFromASleepTheQuestionIsAboutTheTimeAwake) {
  start_ok();
  advance(5);
  input();
  advance(5);
  suspend(2270);
  advance(1);
  EXPECT_TRUE(events("quorvel://idle").empty());
  EXPECT_TRUE(snapshot()["idle"].is_null());
  advance(298);
  EXPECT_TRUE(events("quorvel://idle").empty());
  advance(2);  // 300 s awake without input
  const auto asked = events("quorvel://idle");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["idleSeconds"], 299);
}

TEST_F(SuspendTest, AQuestionOpenBeforeTheSleepIsDecidedAsBefore) {
  start_ok();
  input();
  advance(300);  // asked at 10:08:00, idle since 10:03:01
  ASSERT_EQ(events("quorvel://idle").size(), 1u);
  suspend(3600);
  EXPECT_FALSE(tracking());  // the stop was due while asleep
  EXPECT_EQ(snapshot()["notice"]["code"], "IDLE_AUTO_STOP");
  EXPECT_EQ(snapshot()["notice"]["at"], rfc(at_utc(10, 3, 1)));
  for (const auto& row : intervals()) EXPECT_LE(row.ended_at, at_utc(10, 3, 1));
}

}  // namespace
}  // namespace quorvel::test
