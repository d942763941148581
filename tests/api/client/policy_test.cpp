// The organisation's policy from the devserver: the intake rules as one table
// of server answers, the per-employee cache, acknowledgement and its conflict,
// a server without the endpoint, and a suspended account.
#include <limits>
#include <thread>

#include "account_fixture.hpp"
#include "engine/state/agent_policy.hpp"

namespace quorvel::test {
namespace {

class PolicyTest : public AccountTest {
 protected:
  Json cached() {
    const auto text = kv("agent_policy");
    return text ? Json::parse(*text) : Json(nullptr);
  }
  // Waits (in real time) until the server has received `n` requests to `path`.
  void wait_for_request(const std::string& method, const std::string& path, std::size_t n) {
    for (int i = 0; i < 400 && received(method, path).size() < n; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(received(method, path).size(), n);
  }
};

// The policy an organisation gets without saying anything, written out here
// rather than taken from the code, so a wrong default cannot pass.
Json documented_defaults() {
  return Json::parse(R"({
    "trackingEnabled": true, "screenshotsPerSlot": 3, "screenshotsPerSlotMin": 1,
    "screenshotBlur": false, "idleTimeoutSeconds": 300, "recordActivity": true,
    "appTracking": "APPS", "captureWindowTitles": true, "requireTask": false,
    "privateApps": ["1Password", "Bitwarden", "Dashlane", "Enpass", "KeePass", "KeePassXC",
                    "Keychain Access", "LastPass", "title:*online banking*", "title:*netbanking*"],
    "dailyLimitSeconds": null, "weeklyLimitSeconds": null, "siteDetail": "DOMAIN"})");
}

TEST_F(PolicyTest, ServerAnswersAreCheckedAndClampedOnIntake) {
  struct Case {
    const char* name;
    Json policy;
    Json min_agent_version;    // null: none
    Json expect;               // members of the policy in force afterwards
    const char* refused_with;  // part of the BAD_RESPONSE text; nullptr: accepted
    bool update_required = false;
  };
  const Json defaults = documented_defaults();
  const Case cases[] = {
      {"an empty policy is the default policy", Json::object(), nullptr, defaults, nullptr},
      {"null members take their defaults",
       {{"trackingEnabled", nullptr}, {"idleTimeoutSeconds", nullptr}, {"privateApps", nullptr},
        {"appTracking", nullptr}, {"dailyLimitSeconds", nullptr}},
       nullptr, defaults, nullptr},
      {"at most three screenshots, minimum follows",
       {{"screenshotsPerSlot", 10}, {"screenshotsPerSlotMin", 5}}, nullptr,
       {{"screenshotsPerSlot", 3}, {"screenshotsPerSlotMin", 3}}, nullptr},
      {"minimum above the maximum comes down", {{"screenshotsPerSlot", 2}, {"screenshotsPerSlotMin", 4}}, nullptr,
       {{"screenshotsPerSlot", 2}, {"screenshotsPerSlotMin", 2}}, nullptr},
      {"zero idle time-out means never asked", {{"idleTimeoutSeconds", 0}}, nullptr, {{"idleTimeoutSeconds", nullptr}},
       nullptr},
      {"negative idle time-out means never asked", {{"idleTimeoutSeconds", -5}}, nullptr,
       {{"idleTimeoutSeconds", nullptr}}, nullptr},
      {"every member as sent, unknown ones ignored",
       {{"trackingEnabled", false}, {"screenshotsPerSlot", 0}, {"screenshotsPerSlotMin", 0},
        {"screenshotBlur", true}, {"idleTimeoutSeconds", 9'000'000'000LL}, {"recordActivity", false},
        {"appTracking", "APPS_AND_SITES"}, {"captureWindowTitles", false}, {"requireTask", true},
        {"privateApps", {"Signal", "title:*payroll*"}}, {"dailyLimitSeconds", 28800},
        {"weeklyLimitSeconds", 144000}, {"siteDetail", "FULL_URL"}, {"somethingNew", {1, 2}}},
       nullptr,
       {{"trackingEnabled", false}, {"screenshotsPerSlot", 0}, {"screenshotsPerSlotMin", 0},
        {"screenshotBlur", true}, {"idleTimeoutSeconds", 9'000'000'000LL}, {"recordActivity", false},
        {"appTracking", "APPS_AND_SITES"}, {"captureWindowTitles", false}, {"requireTask", true},
        {"privateApps", {"Signal", "title:*payroll*"}}, {"dailyLimitSeconds", 28800},
        {"weeklyLimitSeconds", 144000}, {"siteDetail", "FULL_URL"}},
       nullptr},
      {"app tracking in lower case", {{"appTracking", "apps"}}, nullptr, nullptr, "appTracking"},
      {"unknown site detail", {{"siteDetail", "Domain"}}, nullptr, nullptr, "siteDetail"},
      {"screenshots above 255", {{"screenshotsPerSlot", 256}}, nullptr, nullptr, "screenshotsPerSlot"},
      {"negative minimum", {{"screenshotsPerSlotMin", -1}}, nullptr, nullptr, "screenshotsPerSlotMin"},
      {"limit beyond 64 bits", {{"dailyLimitSeconds", 18446744073709551615ULL}}, nullptr, nullptr,
       "dailyLimitSeconds"},
      {"fractional time-out", {{"idleTimeoutSeconds", 1.5}}, nullptr, nullptr, "idleTimeoutSeconds"},
      {"flag as text", {{"trackingEnabled", "yes"}}, nullptr, nullptr, "trackingEnabled"},
      {"private apps as one text", {{"privateApps", "1Password"}}, nullptr, nullptr, "privateApps"},
      {"same minimum version", Json::object(), "1.3.0", defaults, nullptr, false},
      {"minimum version without patch", Json::object(), "1.3", defaults, nullptr, false},
      {"newer patch", Json::object(), "1.3.1", defaults, nullptr, true},
      {"newer minor with a v", Json::object(), "v1.4", defaults, nullptr, true},
      {"minimum version of spaces", Json::object(), "   ", defaults, nullptr, false},
  };
  sign_in();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json before = snapshot()["policy"];
    scenario({{"policy", c.policy}, {"minAgentVersion", c.min_agent_version}});
    if (c.refused_with) {
      const Json error = failed("refresh_policy");
      EXPECT_EQ(error["code"], "BAD_RESPONSE");
      EXPECT_NE(error["message"].get<std::string>().find(c.refused_with), std::string::npos) << error.dump();
      // The policy in force stays what it was.
      EXPECT_EQ(snapshot()["policy"], before);
      continue;
    }
    const Json view = ok("refresh_policy")["policy"];
    for (const auto& [member, value] : c.expect.items()) EXPECT_EQ(view["policy"][member], value) << member;
    EXPECT_EQ(view["updateRequired"], c.update_required);
    const bool blank = c.min_agent_version.is_string() && c.min_agent_version.get<std::string>().find_first_not_of(' ') == std::string::npos;
    EXPECT_EQ(view["minAgentVersion"], blank ? Json(nullptr) : c.min_agent_version);
    EXPECT_EQ(view["source"], "SERVER");
    EXPECT_EQ(view["serverSupported"], true);
    // What is in force is what is cached, with its version mirrored beside it.
    const Json row = cached();
    EXPECT_EQ(row["policy"], view["policy"]);
    EXPECT_EQ(row["policyVersion"], view["version"]);
    EXPECT_EQ(kv("agent_policy_version"), view["version"].get<std::string>());
  }
}

TEST_F(PolicyTest, AbsurdNumbersAreBoundedAndTheTimerRunsOnThem) {
  constexpr std::int64_t kHuge = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kBound = 1'000'000'000'000;
  scenario({{"policy", {{"idleTimeoutSeconds", kHuge}, {"dailyLimitSeconds", kHuge}, {"weeklyLimitSeconds", kHuge}}}});
  const Json policy = sign_in()["policy"]["policy"];
  EXPECT_EQ(policy["idleTimeoutSeconds"], kBound);
  EXPECT_EQ(policy["dailyLimitSeconds"], kBound);
  EXPECT_EQ(policy["weeklyLimitSeconds"], kBound);
  // The limit's warning multiplies the limit; the idle check adds the time-out to now.
  ok("start_timer", {{"projectId", "6a1e3b52-8c4d-4f1a-b7e2-3d9c5a0f1e11"}, {"taskId", nullptr}});
  advance_ms(6'000);  // the figures behind the limit are refreshed every fifth tick
  const Json limit = snapshot()["limit"];
  ASSERT_TRUE(limit.is_object()) << snapshot().dump();
  EXPECT_EQ(limit["limitSeconds"], kBound);
  EXPECT_EQ(limit["warning"], false);
  EXPECT_EQ(snapshot()["tracking"], true);
}

TEST_F(PolicyTest, ServerWithoutThePolicyEndpointLetsTrackingStartOnTheDefaults) {
  scenario({{"policyEndpoint", false}});
  const Json view = sign_in()["policy"];
  EXPECT_EQ(view["source"], "DEFAULTS");
  EXPECT_EQ(view["serverSupported"], false);
  EXPECT_EQ(view["requiresAcknowledgement"], false);
  EXPECT_EQ(view["policy"], documented_defaults());
  const Json row = cached();
  EXPECT_EQ(row["serverSupported"], false);
  EXPECT_TRUE(row["policyVersion"].is_null());
  EXPECT_TRUE(row["fetchedAtMs"].is_number_integer());
  EXPECT_EQ(kv("agent_policy_version"), "");
  EXPECT_EQ(kv("agent_policy_acked_version"), "");
}

TEST_F(PolicyTest, EndpointGoneLaterKeepsThePolicyItHad) {
  scenario({{"policyVersion", "3"}, {"policy", {{"requireTask", true}}}, {"requireAcknowledgement", true}});
  EXPECT_EQ(sign_in()["policy"]["requiresAcknowledgement"], true);
  scenario({{"policyEndpoint", false}});
  const Json view = ok("refresh_policy")["policy"];
  EXPECT_EQ(view["version"], "3");
  EXPECT_EQ(view["source"], "SERVER");
  EXPECT_EQ(view["policy"]["requireTask"], true);
  EXPECT_EQ(view["serverSupported"], false);
  EXPECT_EQ(view["requiresAcknowledgement"], false);
}

TEST_F(PolicyTest, AcknowledgingTheShownVersion) {
  scenario({{"policyVersion", "5"}, {"requireAcknowledgement", true}});
  EXPECT_EQ(sign_in()["policy"]["requiresAcknowledgement"], true);

  const Json view = ok("acknowledge_policy", {{"policyVersion", "5"}})["policy"];
  EXPECT_EQ(view["requiresAcknowledgement"], false);
  EXPECT_EQ(view["acknowledgedVersion"], "5");
  const auto acks = received("POST", "/agent/config/ack");
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0]["body"].dump(), R"({"policyVersion":"5","agentVersion":"1.3.0","platform":"linux"})");
  EXPECT_EQ(kv("agent_policy_acked_version"), "5");
  EXPECT_EQ(cached()["acknowledgedVersion"], "5");

  // null acknowledges whatever is current.
  scenario({{"policyVersion", "6"}});
  ok("refresh_policy");
  EXPECT_EQ(ok("acknowledge_policy", {{"policyVersion", nullptr}})["policy"]["acknowledgedVersion"], "6");
}

TEST_F(PolicyTest, StaleAcknowledgementFetchesTheNewVersionAndSaysItChanged) {
  scenario({{"policyVersion", "5"}, {"requireAcknowledgement", true}});
  sign_in();
  // The server moves on while the user reads version 5.
  scenario({{"policyVersion", "6"}, {"policy", {{"screenshotBlur", true}}}});

  const Json error = failed("acknowledge_policy", {{"policyVersion", "5"}});
  EXPECT_EQ(error["code"], "POLICY_CHANGED");
  EXPECT_EQ(error["message"], "The policy changed while you were reviewing it. Please review the updated version.");
  EXPECT_EQ(received("POST", "/agent/config/ack").size(), 1u);
  const Json view = snapshot()["policy"];
  EXPECT_EQ(view["version"], "6");
  EXPECT_EQ(view["policy"]["screenshotBlur"], true);
  EXPECT_EQ(view["requiresAcknowledgement"], true);

  // A version the agent no longer holds is refused without asking the server.
  EXPECT_EQ(failed("acknowledge_policy", {{"policyVersion", "5"}})["code"], "POLICY_CHANGED");
  EXPECT_EQ(received("POST", "/agent/config/ack").size(), 1u);
}

TEST_F(PolicyTest, AcknowledgementNeedsASessionAndALoadedPolicy) {
  Json error = failed("acknowledge_policy", {{"policyVersion", nullptr}});
  EXPECT_EQ(error["code"], "UNAUTHORIZED");
  EXPECT_EQ(error["message"], "Please sign in again.");

  fault({{"path", "/api/v1/agent/config"}, {"drop", true}});
  sign_in();
  error = failed("acknowledge_policy", {{"policyVersion", nullptr}});
  EXPECT_EQ(error["code"], "POLICY_UNAVAILABLE");
  EXPECT_EQ(error["message"], "The policy has not been loaded yet. Check your connection.");
  EXPECT_TRUE(received("POST", "/agent/config/ack").empty());
}

TEST_F(PolicyTest, NextEmployeeIgnoresThePreviousOnesCachedPolicy) {
  server.admin("POST", "/__admin/users", {{"email", "bea@quorvel.test"}, {"password", "bea-password"}});
  scenario({{"policyVersion", "9"}, {"policy", {{"screenshotBlur", true}}}});
  const std::string ada = sign_in()["user"]["id"];
  EXPECT_EQ(cached()["employeeId"], ada);
  ok("logout");

  // Bea signs in while the policy cannot be fetched: defaults, not Ada's policy.
  fault({{"path", "/api/v1/agent/config"}, {"status", 503}, {"body", "busy"}});
  const Json bea = sign_in("bea@quorvel.test", "bea-password");
  EXPECT_EQ(bea["policy"]["source"], "DEFAULTS");
  EXPECT_EQ(bea["policy"]["policy"]["screenshotBlur"], false);
  EXPECT_TRUE(bea["policy"]["version"].is_null());
  EXPECT_EQ(cached()["employeeId"], ada);  // nothing fetched yet

  const Json view = ok("refresh_policy")["policy"];
  EXPECT_EQ(view["source"], "SERVER");
  EXPECT_EQ(cached()["employeeId"], bea["user"]["id"]);
}

TEST_F(PolicyTest, SuspendedAccountIsRememberedUntilTheNextGoodAnswer) {
  sign_in();
  scenario({{"suspended", true}});
  const Json error = failed("refresh_policy");
  EXPECT_EQ(error["code"], "ACCOUNT_SUSPENDED");
  {
    auto s = engine->lock();
    ASSERT_TRUE(s->account_suspended.has_value());
    EXPECT_EQ(s->account_suspended->rfind("403: ACCOUNT_SUSPENDED \u2014 ", 0), 0u) << *s->account_suspended;
  }
  scenario({{"suspended", false}});
  ok("refresh_policy");
  auto s = engine->lock();
  EXPECT_FALSE(s->account_suspended.has_value());
}

TEST_F(PolicyTest, AnswerForAnEmployeeWhoSignedOutMeanwhileIsDropped) {
  sign_in();
  scenario({{"policyVersion", "12"}});
  // The server holds the answer until the sign-out is done.
  fault({{"path", "/api/v1/agent/config"}, {"hold", true}});
  std::optional<commands::Reply> refreshed;
  std::thread refresh([&] { refreshed = run("refresh_policy"); });
  wait_for_request("GET", "/agent/config", 2);  // sign-in's fetch, then the held one
  const bool held = !HasFatalFailure();
  if (held) ok("logout");
  server.admin("POST", "/__admin/faults/release");
  refresh.join();
  ASSERT_TRUE(held);
  ASSERT_TRUE(refreshed.has_value());
  EXPECT_EQ(refreshed->kind, commands::Reply::Kind::Ok);
  const Json view = snapshot()["policy"];
  EXPECT_EQ(view["source"], "DEFAULTS");
  EXPECT_TRUE(view["version"].is_null());
  EXPECT_NE(cached()["policyVersion"], "12");
}

}  // namespace
}  // namespace quorvel::test
