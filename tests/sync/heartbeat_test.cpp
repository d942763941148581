// The heartbeat against the devserver: what it sends, and what its answers
// change in the engine's state.
#include <limits>

#include "account_fixture.hpp"
#include "db/local_store.hpp"
#include "engine/limits/server_limit.hpp"
#include "engine/timer/timer.hpp"
#include "store/store_test_support.hpp"
#include "sync/heartbeat_loop.hpp"
#include "util/rfc3339.hpp"

namespace quorvel::test {
namespace {

constexpr const char* kWebsite = "6a1e3b52-8c4d-4f1a-b7e2-3d9c5a0f1e11";

class HeartbeatTest : public AccountTest {
 protected:
  std::vector<Json> beats() { return received("POST", "/telemetry/heartbeat"); }
  std::string day_bound(int day_offset) {
    return util::format_rfc3339_ms((now_s() / 86'400 + day_offset) * 86'400'000, 0);
  }
};

TEST_F(HeartbeatTest, TheLoopBeatsAtOnceThenEveryMinuteAndWhenNudged) {
  sign_in();
  sync::start_heartbeat_loop(engine);
  advance_ms(0);
  ASSERT_EQ(beats().size(), 1u);
  advance_ms(59'000);
  EXPECT_EQ(beats().size(), 1u);
  advance_ms(1'000);
  EXPECT_EQ(beats().size(), 2u);
  // Starting the timer nudges it.
  ASSERT_TRUE(engine::start_tracking(engine, kWebsite, std::nullopt).ok());
  advance_ms(0);
  const auto sent = beats();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent.back()["body"]["isTracking"], true);
}

TEST_F(HeartbeatTest, TheBodyWhileTrackingNamesTheWindowInFrontUnlessItIsPrivate) {
  sign_in();
  ASSERT_TRUE(engine::start_tracking(engine, kWebsite, std::nullopt).ok());
  host->set_foreground({std::string("Quarterly report"), std::string("LibreOffice")});
  sync::send_heartbeat(engine);
  Json body = beats().back()["body"];
  EXPECT_EQ(body["projectId"], kWebsite);
  EXPECT_TRUE(body["taskId"].is_null());
  EXPECT_EQ(body["currentAppName"], "LibreOffice");
  EXPECT_EQ(body["currentWindowTitle"], "Quarterly report");
  EXPECT_EQ(body["deviceId"], engine->device_id());
  EXPECT_EQ(body["policyVersion"], snapshot()["policy"]["appliedVersion"]);
  EXPECT_EQ(body["onBreak"], false);

  host->set_foreground({std::string("Vault"), std::string("KeePassXC")});  // private by default
  sync::send_heartbeat(engine);
  body = beats().back()["body"];
  EXPECT_EQ(body["currentAppName"], "KeePassXC");
  EXPECT_TRUE(body["currentWindowTitle"].is_null());

  ASSERT_TRUE(engine::stop_tracking(*engine).ok());
  sync::send_heartbeat(engine);
  body = beats().back()["body"];
  EXPECT_EQ(body["isTracking"], false);
  EXPECT_TRUE(body["currentAppName"].is_null());
  EXPECT_TRUE(body["projectId"].is_null());
}

TEST_F(HeartbeatTest, AnswersSetAndClearLimitBudgetElsewhereAndDrift) {
  sign_in();
  ASSERT_TRUE(engine::start_tracking(engine, kWebsite, std::nullopt).ok());
  scenario({{"limit", {{"kind", "DAILY"}, {"limitSeconds", 3600}, {"usedSeconds", 3000},
                       {"windowStart", day_bound(0)}, {"windowEnd", day_bound(1)}}},
            {"budgetStops", Json::array({{{"projectId", kWebsite}, {"budgetId", "b-1"}}})},
            {"trackingElsewhere", {{"deviceName", "Office PC"}, {"since", "2027-01-15T07:00:00.000Z"}}},
            {"clockDriftSeconds", 400}});
  sync::send_heartbeat(engine);
  Json snap = snapshot();
  EXPECT_EQ(snap["limit"]["kind"], "DAILY");
  EXPECT_EQ(snap["limit"]["limitSeconds"], 3600);
  EXPECT_GE(snap["limit"]["usedSeconds"].get<std::int64_t>(), 3000);
  EXPECT_EQ(snap["limit"]["budgetStopProjectId"], kWebsite);
  EXPECT_EQ(snap["trackingElsewhere"], (Json{{"deviceName", "Office PC"}, {"since", "2027-01-15T07:00:00.000Z"}}));
  EXPECT_EQ(snap["sync"]["clockDriftSeconds"], 400);
  EXPECT_EQ(snap["sync"]["online"], true);
  // The tick acts on the budget stop.
  advance_ms(1'000);
  EXPECT_EQ(snapshot()["notice"]["code"], "BUDGET_EXHAUSTED");

  scenario({{"limit", nullptr}, {"budgetStops", Json::array()}, {"trackingElsewhere", nullptr}, {"clockDriftSeconds", 0}});
  sync::send_heartbeat(engine);
  snap = snapshot();
  EXPECT_TRUE(snap["trackingElsewhere"].is_null());
  EXPECT_TRUE(snap["limit"].is_null());
}

TEST_F(HeartbeatTest, AbsurdNumbersInAnAnswerAreBoundedAndTheTicksGoOn) {
  constexpr std::int64_t kHuge = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kBound = 1'000'000'000'000;
  sign_in();
  ASSERT_TRUE(engine::start_tracking(engine, kWebsite, std::nullopt).ok());
  fault({{"path", "/api/v1/telemetry/heartbeat"}, {"status", 200}, {"count", 1},
         {"body", {{"nextHeartbeatInSeconds", kHuge}, {"limitRemainingSeconds", kLeast},
                   {"limit", {{"kind", "DAILY"}, {"limitSeconds", kHuge}, {"usedSeconds", kLeast},
                              {"windowStart", day_bound(0)}, {"windowEnd", day_bound(1)}}},
                   {"budgetStop", nullptr}, {"trackingElsewhere", nullptr},
                   {"serverTimestampUtc", "2027-01-15T07:00:00.000Z"}, {"clockDriftSeconds", kLeast},
                   {"clockDriftFlagged", true}}}});
  sync::send_heartbeat(engine);
  const std::size_t ticks_before = events("quorvel://tick").size();
  advance_ms(2'000);
  EXPECT_GT(events("quorvel://tick").size(), ticks_before);
  const Json snap = snapshot();
  EXPECT_EQ(snap["sync"]["clockDriftSeconds"], -kBound);
  EXPECT_EQ(snap["limit"]["limitSeconds"], kBound);
  // Used time is the limit less the (bounded) remaining time: past the limit, so stopped.
  EXPECT_EQ(snap["limit"]["reached"], true);
  EXPECT_EQ(snap["tracking"], false);
}

TEST_F(HeartbeatTest, NetworkTroubleClearsOnlineAndTheReturnMakesFailedUploadsDue) {
  sign_in();
  sync::send_heartbeat(engine);
  ASSERT_EQ(snapshot()["sync"]["online"], true);
  engine->store().with_lock([&](db::Connection& c) {
    IntervalRow row;
    row.id = "aaaaaaaa-0000-4000-8000-000000000001";
    row.employee = snapshot()["user"]["id"];
    row.sync_attempts = 1;
    insert_interval(c, row);
    ASSERT_TRUE(c.execute("UPDATE local_intervals SET last_error = 'network: refused', next_attempt_at = 9999999999")
                    .ok());
  });
  fault({{"path", "/api/v1/telemetry/heartbeat"}, {"drop", true}});
  sync::send_heartbeat(engine);
  EXPECT_EQ(snapshot()["sync"]["online"], false);
  sync::send_heartbeat(engine);
  EXPECT_EQ(snapshot()["sync"]["online"], true);
  EXPECT_EQ(count_rows(engine->store(), "local_intervals", "next_attempt_at = 0"), 1);
}

TEST_F(HeartbeatTest, ANewPolicyVersionIsFetchedOnceAndTheSameOneIsNot) {
  sign_in();
  sync::send_heartbeat(engine);
  const std::size_t fetches = received("GET", "/agent/config").size();
  sync::send_heartbeat(engine);
  EXPECT_EQ(received("GET", "/agent/config").size(), fetches);
  scenario({{"policyVersion", "12"}});
  sync::send_heartbeat(engine);
  EXPECT_EQ(received("GET", "/agent/config").size(), fetches + 1);
  EXPECT_EQ(snapshot()["policy"]["version"], "12");
  sync::send_heartbeat(engine);
  EXPECT_EQ(received("GET", "/agent/config").size(), fetches + 1);
}

TEST_F(HeartbeatTest, ASuspendedAccountStopsTheTimerAtTheSegmentEnd) {
  sign_in();
  ASSERT_TRUE(engine::start_tracking(engine, kWebsite, std::nullopt).ok());
  scenario({{"suspended", true}});
  sync::send_heartbeat(engine);
  EXPECT_EQ(snapshot()["pendingStop"]["code"], "ACCOUNT_SUSPENDED");
  scenario({{"suspended", false}});
  sync::send_heartbeat(engine);
  EXPECT_TRUE(snapshot()["pendingStop"].is_null());
}

TEST(ServerLimitTest, UsableLimitsAreStoredAndTheirWindowRecordKept) {
  const std::int64_t now = 1'800'000'000;
  auto answer = [](std::optional<std::int64_t> remaining, std::int64_t limit, const char* kind, std::int64_t start,
                   std::int64_t end) {
    api::HeartbeatResponse a;
    a.limit_remaining_seconds = remaining;
    a.limit = api::LimitStatusDto{kind, limit, 3000, util::format_rfc3339_s(start, 0), util::format_rfc3339_s(end, 0)};
    return a;
  };
  struct Case {
    const char* name;
    api::HeartbeatResponse a;
    std::optional<std::int64_t> used;  // nullopt: no server limit
  };
  const Case cases[] = {
      {"remaining says more was used", answer(300, 3600, "DAILY", now - 10, now + 10), 3300},
      {"remaining says less was used", answer(900, 3600, "DAILY", now - 10, now + 10), 3000},
      {"window already ended", answer({}, 3600, "DAILY", now - 20, now), std::nullopt},
      {"no limit seconds", answer({}, 0, "WEEKLY", now - 10, now + 10), std::nullopt},
      {"unknown kind", answer({}, 3600, "MONTHLY", now - 10, now + 10), std::nullopt},
  };
  for (const Case& c : cases) {
    engine::LimitAccounting acc;
    engine::store_server_limit(acc, c.a, now);
    EXPECT_EQ(acc.server_status ? std::optional<std::int64_t>(acc.server_status->used_seconds) : std::nullopt, c.used)
        << c.name;
  }
  engine::LimitAccounting acc;
  engine::store_server_limit(acc, answer({}, 3600, "DAILY", now - 10, now + 10), now);
  acc.server_window.high_water = 1234;
  acc.tracked_since_status = 50;
  engine::store_server_limit(acc, answer({}, 3600, "DAILY", now - 10, now + 10), now);
  EXPECT_EQ(acc.server_window.high_water, 1234);
  EXPECT_EQ(acc.tracked_since_status, 0);
  engine::store_server_limit(acc, answer({}, 3600, "DAILY", now - 5, now + 10), now);
  EXPECT_EQ(acc.server_window.high_water, 0);
  EXPECT_EQ(acc.server_window.start, now - 5);
}

}  // namespace
}  // namespace quorvel::test
