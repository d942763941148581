// The idle question: when it is asked, keeping and discarding the idle time,
// the stop when nobody answers, and the grace periods of closed rows.
#include "db/local_store.hpp"
#include "engine/idle/idle.hpp"
#include "engine/timer_fixture.hpp"

namespace quorvel::test {
namespace {

// Tracking since 09:59:00 with the default idle time-out of 300 s; the last
// input comes at 10:00:00.
class IdleTest : public TimerTest {
 protected:
  IdleTest() : TimerTest(at_utc(9, 59, 0) * 1000) {}

  void SetUp() override {
    TimerTest::SetUp();
    start_ok();
    advance(60);
    input();
    ASSERT_EQ(now_s(), at_utc(10, 0, 0));
  }

  // Ticks until the question comes at 10:05:00.
  void until_question() {
    advance(300);
    ASSERT_EQ(events("quorvel://idle").size(), 1u);
  }
};

TEST_F(IdleTest, TheQuestionComesAfterTheTimeOutWithItsBounds) {
  advance(299);
  EXPECT_TRUE(events("quorvel://idle").empty());
  advance(1);
  const auto asked = events("quorvel://idle");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], (Json{{"idleSince", rfc(at_utc(10, 0, 1))},
                            {"idleSeconds", 299},
                            {"autoStopAt", rfc(at_utc(10, 15, 0))}}));
  EXPECT_EQ(snapshot()["idle"]["idleSince"], rfc(at_utc(10, 0, 1)));
  // The rows of the idle period wait for the answer: the closed one of the
  // 09:50 slot ended before it and is not held.
  for (const auto& row : intervals()) EXPECT_EQ(row.held, row.ended_at > at_utc(10, 0, 1)) << row.started_at;
  // New input does not answer it, and the timer keeps running.
  input();
  advance(5);
  EXPECT_TRUE(tracking());
  EXPECT_FALSE(snapshot()["idle"].is_null());
}

TEST_F(IdleTest, ALongTimeOutStopsThatLongAfterTheQuestion) {
  set_policy([](engine::PolicyState& p) { p.policy.idle_timeout_seconds = 900; });
  advance(900);
  const auto asked = events("quorvel://idle");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["autoStopAt"], rfc(at_utc(10, 15, 0) + 900));
}

TEST_F(IdleTest, KeepCountsTheIdleTimeAndReleasesEveryHold) {
  until_question();
  advance(180);  // 10:08:00
  auto kept = engine::resolve_idle(*engine, true);
  ASSERT_TRUE(kept.ok());
  EXPECT_TRUE((*kept)["idle"].is_null());
  EXPECT_EQ(engine->lock()->tracking->kept_idle_seconds, 479);
  ASSERT_TRUE(engine::stop_tracking(*engine).ok());
  const auto rows = intervals();
  const StoredInterval& slot_10 = rows.back();
  EXPECT_EQ(slot_10.started_at, at_utc(10, 0, 0));
  EXPECT_EQ(slot_10.kept_idle_seconds, 479);
  for (const auto& row : rows) {
    EXPECT_FALSE(row.held);
    EXPECT_FALSE(row.hold_until);
  }
  // Answered: a second answer changes nothing.
  EXPECT_TRUE(engine::resolve_idle(*engine, false).ok());
  EXPECT_EQ(intervals().size(), rows.size());
}

TEST_F(IdleTest, KeepGivesClosedRowsTheirOverlapWithTheIdlePeriod) {
  // A switch at 10:03:00 closes a row inside the idle period.
  advance(180);
  ASSERT_TRUE(engine::switch_task(*engine, "proj-1", "task-1").ok());
  advance(120);  // the question at 10:05:00
  ASSERT_EQ(events("quorvel://idle").size(), 1u);
  advance(180);
  ASSERT_TRUE(engine::resolve_idle(*engine, true).ok());
  const auto rows = intervals();
  // 10:00:00-10:03:00 overlaps 10:00:01-10:08:00 by 179 s.
  auto closed = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.started_at == at_utc(10, 0, 0); });
  ASSERT_NE(closed, rows.end());
  EXPECT_EQ(closed->kept_idle_seconds, 179);
}

TEST_F(IdleTest, DiscardCutsTheIdlePeriodAndItsScreenshotsFromTheQueue) {
  until_question();
  advance(180);  // 10:08:00
  const std::string open_id = intervals().back().id;
  const std::string before = make_screenshot_file(dir.path(), open_id, "shot-before");
  const std::string during = make_screenshot_file(dir.path(), open_id, "shot-during");
  const std::string later = make_screenshot_file(dir.path(), open_id, "shot-later");
  engine->store().with_lock([&](db::Connection& c) {
    insert_screenshot(c, {"shot-before", open_id, at_utc(10, 0, 0) * 1000, before});
    insert_screenshot(c, {"shot-during", open_id, at_utc(10, 0, 1) * 1000, during});
    insert_screenshot(c, {"shot-later", open_id, at_utc(10, 6, 0) * 1000, later});
  });
  auto discarded = engine::resolve_idle(*engine, false);
  ASSERT_TRUE(discarded.ok());
  const auto rows = intervals();
  const auto slot_10 = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.id == open_id; });
  ASSERT_NE(slot_10, rows.end());
  EXPECT_EQ(slot_10->ended_at, at_utc(10, 0, 1));
  EXPECT_EQ(slot_10->total_seconds, 1);
  EXPECT_FALSE(slot_10->is_open);
  EXPECT_EQ(rows.back().started_at, at_utc(10, 8, 0));
  EXPECT_TRUE(rows.back().is_open);
  EXPECT_TRUE(std::filesystem::exists(before));
  EXPECT_FALSE(std::filesystem::exists(during));
  EXPECT_FALSE(std::filesystem::exists(later));
  EXPECT_EQ(count_rows(engine->store(), "local_screenshots", "screenshot_id LIKE 'shot-%'"), 1);
  for (const auto& row : rows) EXPECT_FALSE(row.held);
}

TEST_F(IdleTest, NoAnswerStopsTheTimerAndNothingAfterTheIdleStartRemains) {
  advance(180);  // 10:03: a switch leaves a row wholly inside the idle period
  ASSERT_TRUE(engine::switch_task(*engine, "proj-1", "task-1").ok());
  advance(120);  // the question at 10:05:00
  ASSERT_EQ(events("quorvel://idle").size(), 1u);
  advance(599);
  EXPECT_TRUE(tracking());
  advance(1);  // 10:15:00
  EXPECT_FALSE(tracking());
  const Json notice = snapshot()["notice"];
  EXPECT_EQ(notice["code"], "IDLE_AUTO_STOP");
  EXPECT_EQ(notice["message"], "The timer stopped after no activity. The idle time was not recorded.");
  EXPECT_EQ(notice["at"], rfc(at_utc(10, 0, 1)));
  EXPECT_TRUE(snapshot()["idle"].is_null());
  const auto rows = intervals();
  ASSERT_FALSE(rows.empty());
  for (const auto& row : rows) {
    EXPECT_LE(row.ended_at, at_utc(10, 0, 1)) << row.started_at;
    EXPECT_FALSE(row.is_open);
    EXPECT_FALSE(row.held);
  }
}

TEST_F(IdleTest, AGracePeriodEndsWhenTheUserIsBack) {
  advance(60);  // 10:01:00, a minute without input
  ASSERT_TRUE(engine::switch_task(*engine, "proj-1", "task-1").ok());
  auto rows = intervals();
  auto closed = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.started_at == at_utc(10, 0, 0); });
  ASSERT_NE(closed, rows.end());
  EXPECT_EQ(closed->hold_until, at_utc(10, 0, 0) + 305);
  advance(10);
  input();
  advance(1);
  rows = intervals();
  for (const auto& row : rows) EXPECT_FALSE(row.hold_until);
  EXPECT_FALSE(engine->lock()->hold_pending);
}

}  // namespace
}  // namespace quorvel::test
