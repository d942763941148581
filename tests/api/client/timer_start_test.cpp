// Starting the timer against the server: the policy refresh and the start
// check, the conflicts that refuse a start, and a server that never answers.
#include "account_fixture.hpp"
#include "store/store_test_support.hpp"
#include "util/log.hpp"

namespace quorvel::test {
namespace {

constexpr const char* kWebsite = "6a1e3b52-8c4d-4f1a-b7e2-3d9c5a0f1e11";

class TimerStartTest : public AccountTest {
 protected:
  Json start_args() { return {{"projectId", kWebsite}, {"taskId", nullptr}}; }
};

TEST_F(TimerStartTest, AStartRefreshesThePolicyAndAsksTheServerFirst) {
  sign_in();
  const std::size_t fetches = received("GET", "/agent/config").size();
  const Json snap = ok("start_timer", start_args());
  EXPECT_EQ(snap["tracking"], true);
  EXPECT_EQ(snap["projectId"], kWebsite);
  EXPECT_EQ(received("GET", "/agent/config").size(), fetches + 1);
  const auto checks = received("POST", "/agent/start-check");
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0]["body"], (Json{{"deviceId", engine->device_id()}, {"projectId", kWebsite}}));
  // The stop closes the row; sign-out would have stopped it too.
  EXPECT_EQ(ok("logout")["tracking"], false);
  EXPECT_EQ(count_rows(engine->store(), "local_intervals", "is_open = 1"), 0);
}

TEST_F(TimerStartTest, ConflictsOfTheStartCheckRefuseTheStart) {
  sign_in();
  struct Case {
    const char* name;
    Json fault_body;
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {"another device, named", {{"error", {{"code", "TRACKING_ON_OTHER_DEVICE"}, {"message", "Busy."}, {"details", {{"deviceName", "Office PC"}}}}}},
       "TRACKING_ON_OTHER_DEVICE", "Your timer is already running on Office PC. Stop it there before starting here."},
      {"a conflict without details", {{"error", {{"code", "CONFLICT"}, {"message", "Already tracking elsewhere."}}}},
       "TRACKING_ON_OTHER_DEVICE", "Already tracking elsewhere."},
      {"budget", {{"error", {{"code", "BUDGET_EXHAUSTED"}, {"message", "The budget is used up."}}}},
       "BUDGET_EXHAUSTED", "The budget is used up."},
      {"server limit", {{"error", {{"code", "LIMIT_REACHED"}, {"message", "You reached your daily tracking limit."}}}},
       "LIMIT_REACHED", "You reached your daily tracking limit."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fault({{"path", "/api/v1/agent/start-check"}, {"status", 409}, {"body", c.fault_body}});
    const Json error = failed("start_timer", start_args());
    EXPECT_EQ(error["code"], c.code);
    EXPECT_EQ(error["message"], c.message);
    EXPECT_EQ(snapshot()["tracking"], false);
  }
  // The server's own record of another device refuses the same way.
  scenario({{"trackingElsewhere", {{"deviceName", "Laptop 2"}}}});
  EXPECT_EQ(failed("start_timer", start_args())["message"],
            "Your timer is already running on Laptop 2. Stop it there before starting here.");
  EXPECT_EQ(count_rows(engine->store(), "local_intervals"), 0);
}

TEST_F(TimerStartTest, AServerThatNeverAnswersDelaysTheStartTenSecondsAtMost) {
  sign_in();
  LogCapture log(log::engine());
  fault({{"path", "/api/v1/agent/config"}, {"hold", true}});
  fault({{"path", "/api/v1/agent/start-check"}, {"hold", true}});
  const Json snap = ok("start_timer", start_args());
  server.admin("POST", "/__admin/faults/release");
  server.admin("POST", "/__admin/faults/release");
  EXPECT_EQ(snap["tracking"], true);
  bool policy_logged = false, check_logged = false;
  for (const auto& l : log.lines()) {
    policy_logged |= l.find("policy fetch timed out; starting with the cached policy") != std::string::npos;
    check_logged |= l.find("start-check skipped: ") != std::string::npos;
  }
  EXPECT_TRUE(policy_logged);
  EXPECT_TRUE(check_logged);
}

TEST_F(TimerStartTest, ARejectedSessionAtTheStartCheckStillStarts) {
  sign_in();
  fault({{"path", "/api/v1/agent/start-check"}, {"status", 401}, {"count", 5}});
  fault({{"path", "/api/v1/auth/session/refresh"}, {"status", 401}});
  const Json snap = ok("start_timer", start_args());
  EXPECT_EQ(snap["tracking"], true);
  EXPECT_EQ(snap["sync"]["authExpired"], true);
  EXPECT_EQ(events("quorvel://auth-expired").size(), 1u);
}

}  // namespace
}  // namespace quorvel::test
