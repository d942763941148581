// Starting, switching and stopping the timer, and the segments underneath.
#include <thread>

#include "db/interval_rows.hpp"
#include "db/local_store.hpp"
#include "engine/timer_fixture.hpp"

namespace quorvel::test {
namespace {

// Started at 09:59:50.3, so every tick falls 0.3 s after a whole second.
class SlotBoundaryTest : public TimerTest {
 protected:
  SlotBoundaryTest() : TimerTest(at_utc(9, 59, 50) * 1000 + 300) {}
};

TEST_F(SlotBoundaryTest, TheRowClosesAtTheBoundaryAndTheNextOpensExactlyThere) {
  start_ok();
  advance(9);  // the tick at 09:59:59.3
  ASSERT_EQ(intervals().size(), 1u);
  advance(1);  // the tick at 10:00:00.3
  const auto rows = intervals();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].started_at, at_utc(9, 59, 50));
  EXPECT_EQ(rows[0].ended_at, at_utc(10, 0, 0));
  EXPECT_EQ(rows[0].total_seconds, 10);
  EXPECT_FALSE(rows[0].is_open);
  EXPECT_EQ(rows[1].started_at, at_utc(10, 0, 0));
  EXPECT_TRUE(rows[1].is_open);
  // One run across both rows.
  EXPECT_EQ(snapshot()["sessionStartedAt"], rfc(at_utc(9, 59, 50)));
}

TEST_F(TimerTest, StartRefusalsComeInTheirOrderAndChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(engine::EngineState&)> setup;
    std::optional<std::string> task;
    const char* code;
    const char* message;
  };
  auto suspended = [](engine::EngineState& s) { s.account_suspended = "unpaid invoice"; };
  auto too_old = [](engine::EngineState& s) { s.policy.min_agent_version = "2.0.0"; };
  auto off = [](engine::EngineState& s) { s.policy.policy.tracking_enabled = false; };
  auto never_loaded = [](engine::EngineState& s) {
    s.policy.source = engine::PolicySource::Defaults;
    s.policy.server_supported.reset();
  };
  auto unacknowledged = [](engine::EngineState& s) { s.policy.requires_acknowledgement = true; };
  auto needs_task = [](engine::EngineState& s) { s.policy.policy.require_task = true; };
  const Case cases[] = {
      {"suspended beats everything", [&](auto& s) { suspended(s); too_old(s); off(s); }, {}, "ACCOUNT_SUSPENDED",
       "Your Quorvel account is suspended (unpaid invoice)."},
      {"update before tracking off", [&](auto& s) { too_old(s); off(s); }, {}, "UPDATE_REQUIRED",
       "This version of Quorvel (1.3.0) is no longer supported by your organisation. Install version 2.0.0 or "
       "later to keep tracking."},
      {"tracking off", [&](auto& s) { off(s); never_loaded(s); }, {}, "TRACKING_DISABLED",
       "Time tracking is turned off for you. Ask your organisation's admin if you think this is a mistake."},
      {"never loaded", [&](auto& s) { never_loaded(s); unacknowledged(s); }, {}, "POLICY_UNAVAILABLE",
       "Quorvel needs to reach the server once to load what your organisation records. Check your connection and "
       "try again."},
      {"acknowledgement", [&](auto& s) { unacknowledged(s); needs_task(s); }, {}, "ACK_REQUIRED",
       "Review what Quorvel records and accept it before starting the timer."},
      {"task", needs_task, {}, "TASK_REQUIRED",
       "Your organisation requires a task. Choose a task before starting the timer."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sign_in_offline();
    {
      auto s = engine->lock();
      s->account_suspended.reset();
      c.setup(*s);
    }
    auto r = start_timer("proj-1", c.task);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, c.code);
    EXPECT_EQ(r.error().message, c.message);
    EXPECT_FALSE(tracking());
    EXPECT_TRUE(intervals().empty());
  }
  // A task chosen satisfies the rule.
  sign_in_offline();
  set_policy([](engine::PolicyState& p) { p.policy.require_task = true; });
  engine->lock()->account_suspended.reset();
  start_ok("proj-1", "task-1");
}

TEST_F(TimerTest, AUsedUpDailyLimitRefusesTheStartNamingItInHours) {
  set_policy([](engine::PolicyState& p) { p.policy.daily_limit_seconds = 28'800; });
  add_closed_time(at_utc(0, 0, 0), 28'800, "aaaaaaaa-0000-4000-8000-000000000001");
  auto r = start_timer();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().code, "LIMIT_REACHED");
  EXPECT_EQ(r.error().message,
            "You reached your daily limit of 8 h. The timer can start again when the limit resets.");
}

TEST_F(TimerTest, SignedOutOrIdlePendingRefuses) {
  engine->lock()->idle = engine::IdleState{now_s() - 100, now_s() + 500};
  auto pending = start_timer();
  ASSERT_FALSE(pending.ok());
  EXPECT_EQ(pending.error().code, "IDLE_PENDING");
  engine->lock()->idle.reset();
  engine->lock()->session.reset();
  auto signed_out = start_timer();
  ASSERT_FALSE(signed_out.ok());
  EXPECT_EQ(signed_out.error().code, "UNAUTHORIZED");
  EXPECT_EQ(signed_out.error().message, "Please sign in first.");
}

TEST_F(TimerTest, TheStartWritesTheOpenRowAndTheLastSelection) {
  start_ok("proj-1", "task-9");
  const auto rows = intervals();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].is_open);
  EXPECT_EQ(rows[0].started_at, now_s());
  EXPECT_EQ(rows[0].task_id, "task-9");
  const auto selection = engine->store().kv_get("last_selection");
  ASSERT_TRUE(selection.ok() && selection->has_value());
  EXPECT_EQ(Json::parse(**selection), (Json{{"projectId", "proj-1"}, {"taskId", "task-9"}}));
  EXPECT_TRUE(monitor->counting());
  // Starting again on another task switches.
  advance(5);
  auto again = start_timer("proj-1", "task-2");
  ASSERT_TRUE(again.ok());
  EXPECT_EQ((*again)["taskId"], "task-2");
  EXPECT_EQ(intervals().size(), 2u);
}

TEST_F(TimerTest, TwoConcurrentStartsMakeOneSession) {
  std::vector<Result<Json, engine::CommandError>> results;
  std::mutex m;
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&] {
      auto r = start_timer();
      std::lock_guard lock(m);
      results.push_back(std::move(r));
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_TRUE(r.ok());
  EXPECT_EQ(intervals().size(), 1u);
}

TEST_F(TimerTest, SwitchingToTheSameSelectionWritesNothing) {
  start_ok("proj-1", "task-1");
  advance(20);
  const auto before = intervals();
  auto same = engine::switch_task(*engine, "proj-1", "task-1");
  ASSERT_TRUE(same.ok());
  EXPECT_EQ(intervals().size(), before.size());
  EXPECT_TRUE(intervals()[0].is_open);
}

TEST_F(TimerTest, SwitchClosesAndOpensOnTheNewTaskKeepingTheRun) {
  const std::int64_t started = now_s();
  start_ok("proj-1", "task-1");
  advance(40);
  auto switched = engine::switch_task(*engine, "proj-2", std::nullopt);
  ASSERT_TRUE(switched.ok());
  const auto rows = intervals();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_FALSE(rows[0].is_open);
  EXPECT_EQ(rows[0].total_seconds, 40);
  EXPECT_EQ(rows[1].project_id, "proj-2");
  EXPECT_FALSE(rows[1].task_id);
  EXPECT_TRUE(rows[1].is_open);
  EXPECT_EQ((*switched)["sessionStartedAt"], rfc(started));

  set_policy([](engine::PolicyState& p) { p.policy.require_task = true; });
  auto refused = engine::switch_task(*engine, "proj-1", std::nullopt);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, "TASK_REQUIRED");
  EXPECT_TRUE(tracking());
  EXPECT_EQ(intervals().size(), 2u);
  ASSERT_TRUE(engine::stop_tracking(*engine).ok());
  auto stopped = engine::switch_task(*engine, "proj-1", "task-1");
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error().code, "NOT_TRACKING");
}

TEST_F(TimerTest, StopClosesTheRowAndStoppingAgainIsNoError) {
  start_ok();
  advance(75);
  auto stopped = engine::stop_tracking(*engine);
  ASSERT_TRUE(stopped.ok());
  EXPECT_EQ((*stopped)["tracking"], false);
  const auto rows = intervals();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_FALSE(rows[0].is_open);
  EXPECT_EQ(rows[0].total_seconds, 75);
  EXPECT_FALSE(monitor->counting());
  EXPECT_TRUE(engine::stop_tracking(*engine).ok());
  EXPECT_EQ(intervals().size(), 1u);
}

TEST_F(TimerTest, ASegmentClosedInItsFirstSecondGoesWithItsSitesScreenshotsAndFiles) {
  start_ok();
  const std::string id = intervals()[0].id;
  const std::string file = make_screenshot_file(dir.path(), id, "shot-1");
  engine->store().with_lock([&](db::Connection& c) {
    insert_screenshot(c, {"shot-1", id, now_s() * 1000, file});
    insert_sites(c, id);
  });
  ASSERT_TRUE(engine::stop_tracking(*engine).ok());
  EXPECT_TRUE(intervals().empty());
  EXPECT_EQ(count_rows(engine->store(), "local_screenshots"), 0);
  EXPECT_EQ(count_rows(engine->store(), "local_interval_sites"), 0);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(TimerTest, AClosedRowGetsAGracePeriodOnlyAMinuteAfterTheLastInput) {
  // Idle time-out 300 s: the grace period ends at last input + 305.
  for (const int quiet : {59, 60}) {
    SCOPED_TRACE(quiet);
    start_ok();
    input();
    const std::int64_t last_input = now_s();
    advance(quiet);
    ASSERT_TRUE(engine::stop_tracking(*engine).ok());
    const auto rows = intervals();
    const StoredInterval& row = rows.back();
    if (quiet < 60) {
      EXPECT_FALSE(row.hold_until);
      EXPECT_FALSE(engine->lock()->hold_pending);
    } else {
      EXPECT_EQ(row.hold_until, last_input + 305);
      EXPECT_TRUE(engine->lock()->hold_pending);
    }
  }
}

TEST_F(TimerTest, ASaveNeverChangesAClosedRow) {
  start_ok();
  advance(10);
  auto s = engine->lock();
  const engine::TrackingSession session = *s->tracking;
  s.unlock();
  ASSERT_TRUE(engine::stop_tracking(*engine).ok());
  const auto closed = intervals();
  // A late save of the same segment, as a racing tick would write it.
  db::IntervalRow late;
  late.interval_id = session.interval_id;
  late.employee_id = "user-1";
  late.organization_id = "org-1";
  late.project_id = "other";
  late.started_at_ms = 0;
  late.ended_at_ms = (now_s() + 500) * 1000;
  late.total_seconds = 510;
  engine->store().with_lock([&](db::Connection& c) { ASSERT_TRUE(db::upsert_interval(c, late, 0).ok()); });
  const auto after = intervals();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].total_seconds, closed[0].total_seconds);
  EXPECT_EQ(after[0].ended_at, closed[0].ended_at);
  EXPECT_EQ(after[0].project_id, "proj-1");
  EXPECT_FALSE(after[0].is_open);
}

}  // namespace
}  // namespace quorvel::test
