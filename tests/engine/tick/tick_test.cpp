// The tick while the timer runs: clock anomalies, limits, budgets, the end
// of a slot, the periodic save and the error path.
#include "db/local_store.hpp"
#include "engine/timer_fixture.hpp"
#include "util/log.hpp"

namespace quorvel::test {
namespace {

class TickAt1003 : public TimerTest {
 protected:
  TickAt1003() : TimerTest(at_utc(10, 0, 0) * 1000) {}
};

TEST_F(TickAt1003, ASuspendClosesAtTheLastTickAndTheTimeAsleepIsNotTracked) {
  LogCapture log(log::engine());
  start_ok();
  advance(190);  // 10:03:10
  scheduler->jump((at_utc(10, 41, 0) - at_utc(10, 3, 10)) * 1000);
  advance(0);
  const auto rows = intervals();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].started_at, at_utc(10, 0, 0));
  EXPECT_EQ(rows[0].ended_at, at_utc(10, 3, 10));
  EXPECT_FALSE(rows[0].is_open);
  EXPECT_EQ(rows[1].started_at, at_utc(10, 41, 0));
  EXPECT_TRUE(rows[1].is_open);
  bool logged = false;
  for (const auto& l : log.lines()) logged |= l.find("suspend of 2270s detected; time asleep is not tracked") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(TickAt1003, AWallClockSetBackClosesWhereItWouldHaveBeenAndReopens) {
  LogCapture log(log::engine());
  start_ok();
  advance(100);  // 10:01:40
  clock->jump_wall(-3600'000);
  advance(1);  // the clock would show 10:01:41; it shows 09:01:41
  const auto rows = intervals();
  ASSERT_EQ(rows.size(), 2u);
  // The closed 101 s are carried into the new clock, before the new segment.
  EXPECT_EQ(rows[0].started_at, at_utc(9, 0, 0));
  EXPECT_EQ(rows[0].ended_at, at_utc(9, 1, 41));
  EXPECT_EQ(rows[0].total_seconds, 101);
  EXPECT_FALSE(rows[0].is_open);
  EXPECT_EQ(rows[1].started_at, at_utc(9, 1, 41));
  EXPECT_TRUE(rows[1].is_open);
  bool logged = false;
  for (const auto& l : log.lines()) logged |= l.find("wall clock moved by -3600s; segment closed and reopened") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(TickAt1003, TheDailyLimitWarnsOnceThenStopsTheTimer) {
  set_policy([](engine::PolicyState& p) {
    p.policy.daily_limit_seconds = 28'800;
    p.policy.idle_timeout_seconds.reset();
  });
  add_closed_time(at_utc(0, 0, 0), 7 * 3600 + 12 * 60, "aaaaaaaa-0000-4000-8000-000000000001");
  start_ok();
  advance(60);
  auto warnings = events("quorvel://limit-warning");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], (Json{{"kind", "DAILY"}, {"remainingS", 2880}}));
  advance(2880 - 61);
  EXPECT_TRUE(tracking());
  EXPECT_EQ(events("quorvel://limit-warning").size(), 1u);
  advance(1);
  EXPECT_FALSE(tracking());
  const auto stopped = events("quorvel://stopped");
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_EQ(stopped[0]["code"], "LIMIT_REACHED");
  EXPECT_EQ(stopped[0]["message"],
            "You reached your daily limit of 8 h. The timer can start again when the limit resets.");
  EXPECT_EQ(stopped[0]["at"], rfc(now_s()));
  EXPECT_FALSE(stopped[0].contains("settingsUrl"));
  const Json snap = snapshot();
  EXPECT_EQ(snap["notice"], stopped[0]);
  EXPECT_EQ(snap["limit"]["reached"], true);
  EXPECT_EQ(snap["limit"]["warning"], true);
  // Nothing is open, and today's closed time is exactly the limit.
  for (const auto& row : intervals()) EXPECT_FALSE(row.is_open);
  EXPECT_EQ(snap["todayTotalSeconds"], 28'800);
}

TEST_F(TickAt1003, TheServersStatusCountsTheTimeTrackedSinceItCame) {
  set_policy([](engine::PolicyState& p) { p.policy.idle_timeout_seconds.reset(); });
  {
    auto s = engine->lock();
    s->limits.server_status =
        engine::ServerLimitStatus{engine::LimitKind::Daily, 3600, 3000, at_utc(0, 0, 0), at_utc(24, 0, 0)};
    s->limits.tracked_since_status = 0;
  }
  start_ok();
  advance(599);
  EXPECT_TRUE(tracking());
  const Json limit = snapshot()["limit"];
  EXPECT_EQ(limit["kind"], "DAILY");
  EXPECT_EQ(limit["warning"], true);
  EXPECT_EQ(events("quorvel://limit-warning").size(), 1u);
  advance(2);
  EXPECT_FALSE(tracking());
  const auto stopped = events("quorvel://stopped");
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_EQ(stopped[0]["message"],
            "You reached your daily limit of 1 h. The timer can start again when the limit resets.");
}

TEST_F(TickAt1003, ABudgetStopStopsOnlyItsOwnProject) {
  start_ok("proj-1");
  engine->lock()->limits.budget_stop = engine::BudgetStop{"proj-2"};
  advance(5);
  EXPECT_TRUE(tracking());
  EXPECT_EQ(snapshot()["limit"]["budgetStopProjectId"], "proj-2");
  engine->lock()->limits.budget_stop = engine::BudgetStop{"proj-1"};
  advance(1);
  EXPECT_FALSE(tracking());
  const auto stopped = events("quorvel://stopped");
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_EQ(stopped[0]["code"], "BUDGET_EXHAUSTED");
  EXPECT_EQ(intervals().back().ended_at, at_utc(10, 0, 6));
}

TEST_F(TickAt1003, TrackingTurnedOffStopsAtTheEndOfTheSlot) {
  start_ok();
  advance(100);
  set_policy([](engine::PolicyState& p) { p.policy.tracking_enabled = false; });
  EXPECT_EQ(snapshot()["pendingStop"]["code"], "TRACKING_DISABLED");
  advance(499);
  EXPECT_TRUE(tracking());
  advance(1);
  EXPECT_FALSE(tracking());
  const Json notice = snapshot()["notice"];
  EXPECT_EQ(notice["code"], "TRACKING_DISABLED");
  EXPECT_EQ(notice["at"], rfc(at_utc(10, 10, 0)));
  const auto rows = intervals();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].ended_at, at_utc(10, 10, 0));
  EXPECT_FALSE(rows[0].is_open);
}

TEST_F(TickAt1003, TheOpenRowIsSavedEveryThirtySecondsWithItsActivity) {
  start_ok();
  for (int i = 0; i < 29; ++i) {
    input();
    advance(1);
  }
  EXPECT_EQ(intervals()[0].ended_at, at_utc(10, 0, 0));
  advance(1);
  const auto row = intervals()[0];
  EXPECT_EQ(row.ended_at, at_utc(10, 0, 30));
  EXPECT_EQ(row.total_seconds, 30);
  EXPECT_EQ(row.active_seconds, 29);
  EXPECT_TRUE(row.is_open);
}

TEST_F(TickAt1003, AFailingStoreKeepsTheTimerRunningAndTheNextTickCatchesUp) {
  LogCapture log(log::engine());
  start_ok();
  advance(590);
  // Every write of an interval fails until the trigger goes.
  engine->store().with_lock([](db::Connection& c) {
    ASSERT_TRUE(c.exec("CREATE TRIGGER refuse BEFORE UPDATE ON local_intervals BEGIN "
                       "SELECT RAISE(ABORT, 'disk says no'); END")
                    .ok());
  });
  advance(15);  // past the end of the slot
  EXPECT_TRUE(tracking());
  bool logged = false;
  for (const auto& l : log.lines()) logged |= l.find("tracking update failed: disk says no") != std::string::npos;
  EXPECT_TRUE(logged);
  ASSERT_EQ(intervals().size(), 1u);
  engine->store().with_lock([](db::Connection& c) { ASSERT_TRUE(c.exec("DROP TRIGGER refuse").ok()); });
  advance(1);
  const auto rows = intervals();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].ended_at, at_utc(10, 10, 0));
  EXPECT_FALSE(rows[0].is_open);
  EXPECT_EQ(rows[1].started_at, at_utc(10, 10, 0));
  EXPECT_TRUE(rows[1].is_open);
}

TEST_F(TickAt1003, SignedOutTheTickStillComesEverySecond) {
  engine->lock()->session.reset();
  advance(0);
  host->clear_events();
  advance(3);
  EXPECT_EQ(events("quorvel://tick").size(), 3u);
}

}  // namespace
}  // namespace quorvel::test
