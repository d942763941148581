// Heartbeats and the start check: another device tracking, limits, budgets,
// suspension and the policy version with its acknowledgement.
#include "devserver_fixture.hpp"

namespace quorvel::test {
namespace {

class Heartbeats : public DevServerTest {
 protected:
  void SetUp() override {
    DevServerTest::SetUp();
    if (HasFatalFailure()) return;
    laptop_ = api().sign_in_device(new_uuid(), "Laptop A");
    desktop_ = api().sign_in_device(new_uuid(), "Desktop B");
    ASSERT_TRUE(laptop_.is_object() && desktop_.is_object());
    const Reply projects =
        api().get("/api/v1/projects?scope=mine&trackable=true", laptop_["accessToken"]);
    ASSERT_EQ(projects.status, 200);
    project_ = projects.json["projects"][0]["id"];
  }

  Reply beat(const Json& device, bool tracking) {
    return api().post("/api/v1/telemetry/heartbeat",
                      {{"employeeId", device["user"]["id"]},
                       {"organizationId", device["user"]["organizationId"]},
                       {"projectId", tracking ? Json(project_) : Json()},
                       {"taskId", nullptr},
                       {"isTracking", tracking},
                       {"currentWindowTitle", nullptr},
                       {"currentAppName", nullptr},
                       {"clientTimestampUtc", wire_time()},
                       {"lastScreenshotCapturedAt", nullptr},
                       {"agentVersion", "1.3.0"},
                       {"platform", "linux"},
                       {"policyVersion", "1"},
                       {"onBreak", false},
                       {"deviceId", device["device"]["deviceId"]}},
                      device["accessToken"]);
  }

  Reply start_check(const Json& device) {
    return api().post("/api/v1/agent/start-check",
                      {{"deviceId", device["device"]["deviceId"]}, {"projectId", project_}},
                      device["accessToken"]);
  }

  Json laptop_;
  Json desktop_;
  std::string project_;
};

TEST_F(Heartbeats, AnotherDeviceTrackingShowsUpAndBlocksTheStart) {
  const Reply first = beat(laptop_, true);
  ASSERT_EQ(first.status, 200) << first.body;
  for (const char* name : {"nextHeartbeatInSeconds", "limitRemainingSeconds", "budgetStop", "limit",
                           "trackingElsewhere", "serverTimestampUtc", "clockDriftSeconds",
                           "clockDriftFlagged", "policyVersion", "requiresAcknowledgement"}) {
    EXPECT_TRUE(first.json.contains(name)) << name;
  }
  EXPECT_TRUE(first.json["trackingElsewhere"].is_null());
  EXPECT_EQ(start_check(laptop_).status, 200);

  const Reply other = beat(desktop_, false);
  ASSERT_EQ(other.status, 200);
  EXPECT_EQ(other.json["trackingElsewhere"]["deviceName"], "Laptop A");
  EXPECT_TRUE(other.json["trackingElsewhere"]["since"].is_string());
  const Reply refused = start_check(desktop_);
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.code(), "TRACKING_ON_OTHER_DEVICE");
  EXPECT_EQ(refused.json["error"]["details"]["deviceName"], "Laptop A");

  // The laptop stops; the desktop is free again.
  ASSERT_EQ(beat(laptop_, false).status, 200);
  EXPECT_TRUE(beat(desktop_, false).json["trackingElsewhere"].is_null());
  EXPECT_EQ(start_check(desktop_).status, 200);
}

TEST_F(Heartbeats, LimitsBudgetsAndSuspensionFollowTheScenario) {
  api().scenario({{"limit", {{"kind", "DAILY"}, {"limitSeconds", 3600}, {"usedSeconds", 3000}}}});
  Reply r = beat(laptop_, true);
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.json["limit"]["kind"], "DAILY");
  EXPECT_EQ(r.json["limit"]["limitSeconds"], 3600);
  EXPECT_EQ(r.json["limit"]["usedSeconds"], 3000);
  EXPECT_EQ(r.json["limitRemainingSeconds"], 600);
  EXPECT_EQ(start_check(laptop_).status, 200);

  api().scenario({{"limit", {{"kind", "WEEKLY"}, {"limitSeconds", 3600}, {"usedSeconds", 3600}}}});
  r = start_check(laptop_);
  EXPECT_EQ(r.status, 409);
  EXPECT_EQ(r.code(), "LIMIT_REACHED");
  EXPECT_EQ(beat(laptop_, true).json["limitRemainingSeconds"], 0);

  api().scenario(
      {{"limit", nullptr},
       {"budgetStops", Json::array({{{"projectId", project_}, {"budgetId", "budget-7"}}})}});
  r = beat(laptop_, true);
  EXPECT_TRUE(r.json["limit"].is_null());
  EXPECT_EQ(r.json["budgetStop"], Json({{"projectId", project_}, {"budgetId", "budget-7"}}));
  EXPECT_EQ(start_check(laptop_).code(), "BUDGET_EXHAUSTED");

  api().scenario({{"suspended", true}});
  r = beat(laptop_, true);
  EXPECT_EQ(r.status, 403);
  EXPECT_NE(r.json["error"]["message"].get<std::string>().find("suspended"), std::string::npos);
}

TEST_F(Heartbeats, PolicyVersionAndAcknowledgement) {
  const std::string token = laptop_["accessToken"];
  Reply config = api().get("/api/v1/agent/config", token);
  ASSERT_EQ(config.status, 200);
  EXPECT_EQ(config.json["policyVersion"], "1");
  EXPECT_EQ(config.json["policy"].size(), 13u);
  EXPECT_EQ(config.json["requiresAcknowledgement"], false);

  api().scenario({{"policy", {{"screenshotBlur", true}}}, {"requireAcknowledgement", true}});
  Reply r = beat(laptop_, false);
  EXPECT_EQ(r.json["policyVersion"], "2");
  EXPECT_EQ(r.json["requiresAcknowledgement"], true);

  const Json ack_v1 = {{"policyVersion", "1"}, {"agentVersion", "1.3.0"}, {"platform", "linux"}};
  const Reply stale = api().post("/api/v1/agent/config/ack", ack_v1, token);
  EXPECT_EQ(stale.status, 409);
  Json ack_v2 = ack_v1;
  ack_v2["policyVersion"] = "2";
  const Reply acked = api().post("/api/v1/agent/config/ack", ack_v2, token);
  ASSERT_EQ(acked.status, 200) << acked.body;
  EXPECT_EQ(acked.json["requiresAcknowledgement"], false);
  EXPECT_EQ(acked.json["acknowledgedVersion"], "2");
  EXPECT_EQ(beat(laptop_, false).json["requiresAcknowledgement"], false);

  api().scenario({{"policyEndpoint", false}});
  EXPECT_EQ(api().get("/api/v1/agent/config", token).status, 404);
}

}  // namespace
}  // namespace quorvel::test
