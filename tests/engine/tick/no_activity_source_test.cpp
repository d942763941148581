// A desktop that tells nothing about input (no idle interface, an input hook
// that could not start): no activity is claimed and nobody is asked whether
// they were away.
#include "db/local_store.hpp"
#include "engine/timer_fixture.hpp"

namespace quorvel::test {
namespace {

class NoActivitySourceTest : public TimerTest {
 protected:
  NoActivitySourceTest() : TimerTest(at_utc(10, 0, 0) * 1000) {}

  bool row_activity_tracked(const std::string& id) {
    return engine->store().with_lock([&](db::Connection& c) {
      auto rows = c.query("SELECT activity_tracked FROM local_intervals WHERE interval_id = ?1", id);
      EXPECT_TRUE(rows.ok() && rows->size() == 1u);
      return rows && rows->size() == 1u && (*rows)[0].int64_at(0) == 1;
    });
  }
};

TEST_F(NoActivitySourceTest, NoIdleQuestionAndTheRowsSayActivityWasNotTracked) {
  monitor->fail("this Wayland desktop offers no idle notification interface");
  start_ok();
  // Input that reaches the monitor anyway is not taken as activity.
  input();
  // Far past the 300 s time-out and the automatic stop after it.
  advance(1500);
  EXPECT_TRUE(events("quorvel://idle").empty());
  EXPECT_TRUE(tracking());

  const Json slot = snapshot()["currentSlot"];
  EXPECT_EQ(slot["activityTracked"], false);
  EXPECT_EQ(slot["activeSeconds"], 0);
  const Json input_monitoring = snapshot()["inputMonitoring"];
  EXPECT_EQ(input_monitoring["available"], false);
  EXPECT_EQ(input_monitoring["error"], "this Wayland desktop offers no idle notification interface");

  const auto rows = intervals();
  ASSERT_GE(rows.size(), 2u);  // the 10:00 slot closed at 10:10, the 10:10 one open
  for (const auto& row : rows) {
    EXPECT_FALSE(row_activity_tracked(row.id)) << row.started_at;
    EXPECT_EQ(row.active_seconds, 0) << row.started_at;
  }
}

TEST_F(NoActivitySourceTest, ASourceThatWorksKeepsTheQuestionAndTheCounts) {
  start_ok();
  input();
  advance(1);
  EXPECT_EQ(snapshot()["currentSlot"]["activityTracked"], true);
  EXPECT_EQ(snapshot()["currentSlot"]["activeSeconds"], 1);
  advance(300);
  EXPECT_EQ(events("quorvel://idle").size(), 1u);
}

TEST_F(NoActivitySourceTest, CountsNotMeasuredIsSaidInTheSnapshot) {
  monitor->describe_source("org_kde_kwin_idle", false);
  const Json input_monitoring = snapshot()["inputMonitoring"];
  EXPECT_EQ(input_monitoring["countsMeasured"], false);
  EXPECT_EQ(input_monitoring["source"], "org_kde_kwin_idle");
}

TEST_F(NoActivitySourceTest, APolicyWithoutScreenshotsStartsWhereCaptureFails) {
  host->set_capture_failure("every captured pixel was black");
  auto refused = start_timer();
  ASSERT_FALSE(refused.ok());
  set_policy([](engine::PolicyState& p) { p.policy.screenshots_per_slot = 0; });
  start_ok();
}

}  // namespace
}  // namespace quorvel::test
