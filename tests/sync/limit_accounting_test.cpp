// Limits against the devserver: a policy's limit counts from the moment it
// is taken in, and the server's used figure is completed with what it cannot
// know yet and never goes down inside its window.
#include <stdlib.h>
#include <time.h>

#include "account_fixture.hpp"
#include "db/local_store.hpp"
#include "engine/timer/timer.hpp"
#include "store/store_test_support.hpp"
#include "support/scoped_env.hpp"
#include "sync/heartbeat_loop.hpp"
#include "util/rfc3339.hpp"

namespace quorvel::test {
namespace {

constexpr const char* kLimitedProject = "6a1e3b52-8c4d-4f1a-b7e2-3d9c5a0f1e11";
constexpr const char* kDailyLimitText =
    "You reached your daily limit of 0.17 h. The timer can start again when the limit resets.";

class LimitAccountingTest : public AccountTest {
 protected:
  void SetUp() override {
    zone_.keep("TZ");
    setenv("TZ", "UTC", 1);
    tzset();
    AccountTest::SetUp();
  }
  void TearDown() override {
    AccountTest::TearDown();
    zone_.restore();
    tzset();
  }

  // 720 s tracked earlier today, closed and never uploaded.
  void add_tracked_today(const std::string& employee) {
    engine->store().with_lock([&](db::Connection& c) {
      IntervalRow row;
      row.id = "bbbbbbbb-0000-4000-8000-000000000001";
      row.employee = employee;
      row.started_at = (now_s() - 3600) * 1000;
      row.ended_at = row.started_at + 720'000;
      row.total_seconds = 720;
      insert_interval(c, row);
    });
  }
  // A second of tracking with input, so no idle question comes in the way.
  void busy_second() {
    monitor->record_event(activity::InputKind::KeyPress, now_s());
    advance_ms(1'000);
  }
  std::string day_bound(int day_offset) {
    return util::format_rfc3339_ms((now_s() / 86'400 + day_offset) * 86'400'000, 0);
  }

  ScopedEnv zone_;
};

// A daily limit of 600 s set on the server after 720 s tracked today, with
// the heartbeat failing: only the policy the start fetches tells of it.
TEST_F(LimitAccountingTest, APolicysLimitRefusesTheStartThatFetchedIt) {
  sign_in();
  add_tracked_today(snapshot()["user"]["id"]);
  fault({{"path", "/api/v1/telemetry/heartbeat"}, {"status", 503}, {"count", 100}});
  scenario({{"policy", {{"dailyLimitSeconds", 600}}}});

  const Json error = failed("start_timer", {{"projectId", kLimitedProject}, {"taskId", nullptr}});
  EXPECT_EQ(error["code"], "LIMIT_REACHED");
  EXPECT_EQ(error["message"], kDailyLimitText);
  EXPECT_EQ(snapshot()["tracking"], false);
}

TEST_F(LimitAccountingTest, APolicysLimitShowsInTheFirstSnapshotAfterSignIn) {
  sign_in();
  add_tracked_today(snapshot()["user"]["id"]);
  ok("logout");
  scenario({{"policy", {{"dailyLimitSeconds", 600}}}});

  const Json limit = sign_in()["limit"];
  ASSERT_TRUE(limit.is_object()) << limit.dump();
  EXPECT_EQ(limit["kind"], "DAILY");
  EXPECT_EQ(limit["limitSeconds"], 600);
  EXPECT_EQ(limit["usedSeconds"], 720);
  EXPECT_EQ(limit["reached"], true);
}

// An 8-hour daily limit with 28,000 s counted by the server before this run.
// The first answer comes with the open segment 400 s long, which the server
// cannot have counted; the second counts 40 s less than the first did. The
// used figure never goes down, and the stop comes when the run reaches 800 s.
TEST_F(LimitAccountingTest, TheServersFigureIsCompletedNeverGoesDownAndTheStopComesAtTheLimit) {
  sign_in();
  ASSERT_EQ(now_s() % 600, 0);  // the run starts with a slot
  const std::int64_t run_start = now_s();
  ASSERT_TRUE(engine::start_tracking(engine, kLimitedProject, std::nullopt).ok());
  auto server_counts = [&](std::int64_t used) {
    scenario({{"limit", {{"kind", "DAILY"}, {"limitSeconds", 28'800}, {"usedSeconds", used},
                         {"windowStart", day_bound(0)}, {"windowEnd", day_bound(1)}}}});
  };
  for (int second = 1; second <= 400; ++second) busy_second();
  server_counts(28'000);
  sync::send_heartbeat(engine);
  EXPECT_EQ(snapshot()["limit"]["usedSeconds"], 28'400);

  std::int64_t shown = 0;
  std::optional<std::int64_t> stopped_at;
  for (int second = 401; second <= 1'300 && !stopped_at; ++second) {
    if (second == 500) {
      server_counts(27'960);
      sync::send_heartbeat(engine);
    }
    busy_second();
    const Json snap = snapshot();
    if (snap["tracking"] == false) {
      stopped_at = now_s() - run_start;
      break;
    }
    const std::int64_t used = snap["limit"]["usedSeconds"];
    EXPECT_GE(used, shown) << "at second " << second;
    shown = used;
  }
  ASSERT_TRUE(stopped_at.has_value());
  EXPECT_EQ(*stopped_at, 800);
  EXPECT_EQ(snapshot()["notice"]["code"], "LIMIT_REACHED");
}

}  // namespace
}  // namespace quorvel::test
