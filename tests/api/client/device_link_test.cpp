// Browser sign-in on virtual time: the poller is a scheduler job, so every
// poll falls on an exact virtual second while the server answers for real
// (or as a fault rule scripts it).
#include <chrono>
#include <thread>

#include "account_fixture.hpp"
#include "credentials/credential_store.hpp"
#include "util/log.hpp"

namespace quorvel::test {
namespace {

class DeviceLinkTest : public AccountTest {
 protected:
  Json begin_flow() { return ok("start_device_link", {{"apiBase", server.url()}}); }

  // The virtual seconds (counted from now) at which the token endpoint was
  // polled while `seconds` pass, one second at a time.
  std::vector<int> poll_seconds(int seconds) {
    std::vector<int> at;
    std::size_t seen = received("POST", "/agent/devices/token").size();
    for (int t = 1; t <= seconds; ++t) {
      advance_ms(1000);
      const std::size_t now = received("POST", "/agent/devices/token").size();
      if (now > seen) at.push_back(t);
      seen = now;
    }
    return at;
  }

  void answer_polls(const Json& rule) {
    Json r = rule;
    r["path"] = "/api/v1/agent/devices/token";
    fault(r);
  }
};

Json server_error(int status, const char* code, const char* message) {
  return {{"status", status}, {"body", {{"error", {{"code", code}, {"message", message}}}}}};
}

TEST_F(DeviceLinkTest, OutcomesOfPollingOnVirtualTime) {
  struct Case {
    const char* name;
    Json scenario;
    Json authorize;  // a scripted answer to the start, or null for the server's own
    std::vector<Json> answers;
    int watch_seconds;
    std::vector<int> polls;
    const char* status;
    std::string message;
  };
  const Json pending = server_error(428, "AUTHORIZATION_PENDING", "Not yet.");
  const Json codes_with_interval_0 = {
      {"status", 200},
      {"body", {{"deviceCode", "dc-0"}, {"userCode", "BCDF-GHJK"}, {"verificationUri", "https://q.example/device"},
                {"verificationUriComplete", "https://q.example/device?user_code=BCDF-GHJK"},
                {"expiresIn", 600}, {"interval", 0}}}};
  auto times = [](Json rule, int n) {
    rule["count"] = n;
    return rule;
  };
  const Case cases[] = {
      {"interval 1 polls every second", {{"deviceCodeInterval", 1}}, nullptr,
       {times(pending, 3), server_error(403, "ACCESS_DENIED", "Declined.")}, 6, {1, 2, 3, 4}, "DENIED",
       "The sign-in was declined in the browser."},
      {"interval 0 polls every second", {{"deviceCodeInterval", 5}}, codes_with_interval_0,
       {times(pending, 2), server_error(410, "EXPIRED_TOKEN", "Gone.")}, 5, {1, 2, 3}, "EXPIRED",
       "The code expired. Start the sign-in again."},
      {"slow down adds five seconds", {{"deviceCodeInterval", 5}}, nullptr,
       {pending, server_error(429, "SLOW_DOWN", "Slower."), pending, server_error(403, "ACCESS_DENIED", "No.")}, 35,
       {5, 10, 20, 30}, "DENIED", "The sign-in was declined in the browser."},
      {"pending until one poll after the deadline", {{"deviceCodeInterval", 5}, {"deviceCodeExpiresIn", 12}}, nullptr,
       {times(pending, 20)}, 25, {5, 10, 15}, "EXPIRED", "The code expired. Start the sign-in again."},
      {"a 401 fails with the server's message", {{"deviceCodeInterval", 1}}, nullptr,
       {server_error(401, "UNAUTHORIZED", "Device authorization was revoked.")}, 3, {1}, "FAILED",
       "Device authorization was revoked."},
      {"a 3xx fails with the server's message", {{"deviceCodeInterval", 1}}, nullptr,
       {server_error(302, "MOVED", "The server has moved.")}, 3, {1}, "FAILED", "The server has moved."},
      {"server trouble and lost connections are waited out", {{"deviceCodeInterval", 1}}, nullptr,
       {server_error(503, "UNAVAILABLE", "Busy."), {{"drop", true}}, server_error(500, "INTERNAL", "Oops."),
        server_error(400, "INVALID_DEVICE_CODE", "Unknown.")},
       6, {1, 2, 3, 4}, "EXPIRED", "The code expired. Start the sign-in again."},
      {"an unreadable approval fails with the parser's text", {{"deviceCodeInterval", 1}}, nullptr,
       {{{"status", 200}, {"body", {{"accessToken", 5}}}}}, 3, {1}, "FAILED",
       "unexpected response: accessToken: invalid type: number, expected a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.admin("POST", "/__admin/reset");
    host->clear_events();
    scenario(c.scenario);
    if (!c.authorize.is_null()) {
      Json rule = c.authorize;
      rule["path"] = "/api/v1/agent/devices/authorize";
      fault(rule);
    }
    for (const Json& a : c.answers) answer_polls(a);

    const Json started = begin_flow()["deviceLink"];
    EXPECT_EQ(started["status"], "PENDING");
    EXPECT_TRUE(started["message"].is_null());
    EXPECT_EQ(poll_seconds(c.watch_seconds), c.polls);

    const Json link = snapshot()["deviceLink"];
    EXPECT_EQ(link["status"], c.status);
    EXPECT_EQ(link["message"], c.message);
    EXPECT_EQ(link["userCode"], started["userCode"]);
    const auto told = events("quorvel://device-link");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], link);
    // The poller is gone.
    EXPECT_TRUE(poll_seconds(12).empty());
  }
}

TEST_F(DeviceLinkTest, PollsStartAnIntervalApartWhenAnAnswerTakesAWhile) {
  scenario({{"deviceCodeInterval", 5}});
  Json slow = server_error(428, "AUTHORIZATION_PENDING", "Not yet.");
  slow["hold"] = true;
  answer_polls(slow);
  Json pending = server_error(428, "AUTHORIZATION_PENDING", "Not yet.");
  pending["count"] = 5;
  answer_polls(pending);
  begin_flow();
  const std::int64_t start_ms = clock->monotonic_ms();

  // The first answer takes three virtual seconds: the server holds it while
  // the clock moves on, then lets it go.
  std::thread answer_late([&] {
    while (server.count_requests("POST", "/api/v1/agent/devices/token") == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    clock->set_monotonic(clock->monotonic_ms() + 3000);
    server.admin("POST", "/__admin/faults/release");
  });
  // The virtual second of each poll's start, stepping one second at a time.
  std::vector<std::int64_t> starts;
  std::size_t seen = 0;
  while (clock->monotonic_ms() - start_ms < 16'000) {
    const std::int64_t step_end = clock->monotonic_ms() + 1000;
    advance_ms(1000);
    const std::size_t polls = received("POST", "/agent/devices/token").size();
    if (polls > seen) starts.push_back((step_end - start_ms) / 1000);
    seen = polls;
  }
  answer_late.join();
  EXPECT_EQ(starts, (std::vector<std::int64_t>{5, 10, 15}));
}

TEST_F(DeviceLinkTest, ApprovalInTheBrowserSignsIn) {
  scenario({{"deviceCodeInterval", 2}, {"deviceCodeExpiresIn", 600}});
  const Json link = begin_flow()["deviceLink"];
  const std::string user_code = link["userCode"];
  EXPECT_EQ(link["verificationUri"], server.url() + "/device");
  EXPECT_EQ(link["verificationUriComplete"], server.url() + "/device?user_code=" + user_code);
  EXPECT_EQ(link["expiresAt"], "2027-01-15T08:10:00.000Z");
  const auto authorize = received("POST", "/agent/devices/authorize");
  ASSERT_EQ(authorize.size(), 1u);
  EXPECT_EQ(authorize[0]["authorization"], false);
  EXPECT_EQ(authorize[0]["body"]["deviceId"], engine->device_id());
  EXPECT_FALSE(authorize[0]["body"].contains("osVersion"));

  server.admin("POST", "/__admin/device-codes/approve", {{"userCode", user_code}});
  EXPECT_EQ(poll_seconds(3), std::vector<int>{2});

  const Json snap = snapshot();
  EXPECT_EQ(snap["signedIn"], true);
  EXPECT_EQ(snap["deviceSession"], true);
  EXPECT_TRUE(snap["deviceLink"].is_null());
  EXPECT_EQ(snap["apiBase"], server.url());
  EXPECT_EQ(stored_session()["apiBase"], server.url());
  EXPECT_TRUE(kv(credentials::CredentialStore::fallback_key(snap["user"]["id"])).has_value());
  EXPECT_EQ(events("quorvel://device-link"), (std::vector<Json>{Json{{"status", "SIGNED_IN"}}}));
  EXPECT_EQ(received("GET", "/agent/config").size(), 1u);
  EXPECT_EQ(ok("list_projects").size(), 3u);
}

TEST_F(DeviceLinkTest, ApprovalThatCannotBeCompletedEndsInFailed) {
  scenario({{"deviceCodeInterval", 2}});
  const std::string user_code = begin_flow()["deviceLink"]["userCode"];
  refuse_kv("session", "INSERT");
  server.admin("POST", "/__admin/device-codes/approve", {{"userCode", user_code}});
  LogCapture engine_log(log::engine());
  poll_seconds(3);

  const Json snap = snapshot();
  EXPECT_EQ(snap["signedIn"], false);
  EXPECT_EQ(snap["deviceLink"]["status"], "FAILED");
  const std::string message = snap["deviceLink"]["message"];
  EXPECT_NE(message.find("refused by the test"), std::string::npos) << message;
  EXPECT_EQ(events("quorvel://device-link"), (std::vector<Json>{snap["deviceLink"]}));
  bool logged = false;
  for (const auto& l : engine_log.lines()) {
    logged |= l.rfind("error quorvel_desktop_lib::engine: browser sign-in could not be completed: ", 0) == 0;
  }
  EXPECT_TRUE(logged);
}

TEST_F(DeviceLinkTest, SecondFlowReplacesTheFirstWithoutAWordFromIt) {
  scenario({{"deviceCodeInterval", 1}});
  const Json first = begin_flow()["deviceLink"];
  scenario({{"deviceCodeInterval", 5}});
  const Json second = begin_flow()["deviceLink"];
  ASSERT_NE(first["userCode"], second["userCode"]);
  EXPECT_EQ(snapshot()["deviceLink"], second);
  answer_polls(server_error(403, "ACCESS_DENIED", "Declined."));

  // The first flow would have polled after one second; only the second polls.
  EXPECT_EQ(poll_seconds(8), std::vector<int>{5});
  const auto told = events("quorvel://device-link");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0]["userCode"], second["userCode"]);
  EXPECT_EQ(told[0]["status"], "DENIED");
}

TEST_F(DeviceLinkTest, CancelForgetsTheFlowAndTellsTheServerNothing) {
  scenario({{"deviceCodeInterval", 1}});
  begin_flow();
  EXPECT_TRUE(ok("cancel_device_link")["deviceLink"].is_null());
  EXPECT_TRUE(poll_seconds(5).empty());
  EXPECT_TRUE(events("quorvel://device-link").empty());
  EXPECT_EQ(server.requests().size(), 1u);  // the start alone
}

TEST_F(DeviceLinkTest, FailedStartsLeaveNoFlow) {
  struct Case {
    const char* name;
    Json scenario;
    Json fault;
    std::string api_base;  // empty: the server's
    const char* code;
    std::string message;
  };
  const Case cases[] = {
      {"server without browser sign-in", {{"browserSignIn", false}}, nullptr, "", "BROWSER_SIGNIN_UNAVAILABLE",
       "This Quorvel server does not support browser sign-in yet. Sign in with your password."},
      {"bad address", Json::object(), nullptr, "quorvel.example", "BAD_URL",
       "Server URL must start with http:// or https://"},
      {"server unreachable", Json::object(), {{"path", "/api/v1/agent/devices/authorize"}, {"drop", true}}, "",
       "OFFLINE", ""},
      {"answer without an interval", Json::object(),
       {{"path", "/api/v1/agent/devices/authorize"}, {"status", 200},
        {"body", {{"deviceCode", "d"}, {"userCode", "u"}, {"verificationUri", "v"},
                  {"verificationUriComplete", "w"}, {"expiresIn", 600}}}},
       "", "BAD_RESPONSE", "missing field `interval`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.admin("POST", "/__admin/reset");
    scenario(c.scenario);
    if (!c.fault.is_null()) fault(c.fault);
    const Json error = failed("start_device_link", {{"apiBase", c.api_base.empty() ? server.url() : c.api_base}});
    EXPECT_EQ(error["code"], c.code);
    if (!c.message.empty()) {
      EXPECT_EQ(error["message"], c.message);
    }
    EXPECT_TRUE(snapshot()["deviceLink"].is_null());
    EXPECT_TRUE(poll_seconds(6).empty());
  }
}

TEST_F(DeviceLinkTest, FinishedFlowStaysVisibleUntilASignIn) {
  scenario({{"deviceCodeInterval", 1}});
  answer_polls(server_error(403, "ACCESS_DENIED", "Declined."));
  begin_flow();
  poll_seconds(2);
  EXPECT_EQ(snapshot()["deviceLink"]["status"], "DENIED");
  advance_ms(60'000);
  EXPECT_EQ(snapshot()["deviceLink"]["status"], "DENIED");
  EXPECT_TRUE(sign_in()["deviceLink"].is_null());
}

}  // namespace
}  // namespace quorvel::test
