// Injected faults and the journal of received requests.
#include <algorithm>

#include "devserver_fixture.hpp"

namespace quorvel::test {
namespace {

using Faults = DevServerTest;

constexpr const char* kUpdates = "/api/v1/agent/updates/linux/x86_64/1.3.0";

TEST_F(Faults, StatusDelayAndDropApplyToTheNextRequestsOnly) {
  struct Case {
    const char* what;
    Json rule;
    int faulty_requests;
    std::function<void(const Reply&)> check;
  };
  const Case cases[] = {
      {"a status with a body for the next two",
       {{"path", kUpdates},
        {"count", 2},
        {"status", 503},
        {"body", {{"error", {{"code", "DOWN"}}}}}},
       2,
       [](const Reply& r) {
         EXPECT_EQ(r.status, 503);
         EXPECT_EQ(r.code(), "DOWN");
       }},
      {"a plain-text body for a path prefix",
       {{"path", "/api/v1/agent/updates/*"}, {"status", 500}, {"body", "<html>oops</html>"}},
       1,
       [](const Reply& r) {
         EXPECT_EQ(r.status, 500);
         EXPECT_EQ(r.body, "<html>oops</html>");
       }},
      {"a dropped connection",
       {{"path", kUpdates}, {"drop", true}},
       1,
       [](const Reply& r) { EXPECT_FALSE(r.transport_ok) << "status " << r.status; }},
      {"a delay longer than the client waits",
       {{"path", kUpdates}, {"delayMs", 3000}},
       1,
       [](const Reply& r) {
         EXPECT_FALSE(r.transport_ok);
         EXPECT_EQ(r.error, httplib::Error::Read);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    api().fault(c.rule);
    Client impatient(api().url());
    impatient.set_read_timeout(std::chrono::milliseconds(500));
    for (int i = 0; i < c.faulty_requests; ++i) c.check(impatient.get(kUpdates));
    EXPECT_EQ(api().get(kUpdates).status, 204) << "the fault must be used up";
    EXPECT_EQ(api().get("/__admin/faults").json["faults"].size(), 0u);
  }
}

TEST_F(Faults, RandomFaultsRepeatWithTheirSeedAndNeverExpireARenewedCall) {
  const Json paths = Json::array({kUpdates});
  for (const Json& bad : {Json{{"seed", 1}, {"rate", 1.5}, {"paths", paths}},
                          Json{{"seed", 1}, {"rate", 0.5}, {"paths", Json::array()}},
                          Json{{"seed", 1}, {"rate", 0.5}, {"paths", paths}, {"kinds", Json::array({"late"})}},
                          Json{{"seed", 1}, {"rate", 0.5}, {"paths", paths}, {"kinds", Json{{"drop", 0}}}}}) {
    EXPECT_EQ(api().post("/__admin/faults/random", bad).status, 400) << bad;
  }

  // The same seed fails the same requests of a run.
  const Json rule = {{"seed", 42}, {"rate", 0.5}, {"paths", paths}, {"kinds", Json::array({"status"})}};
  auto run = [&] {
    EXPECT_EQ(api().post("/__admin/faults/random", rule).status, 201);
    std::string statuses;
    for (int i = 0; i < 40; ++i) statuses += api().get(kUpdates).status == 204 ? '.' : 'x';
    const Json listed = api().get("/__admin/faults/random").json["rules"];
    EXPECT_EQ(listed[0]["seen"], 40);
    EXPECT_EQ(listed[0]["injected"]["status"], std::count(statuses.begin(), statuses.end(), 'x'));
    EXPECT_EQ(api().del("/__admin/faults").status, 204);
    return statuses;
  };
  const std::string first = run();
  EXPECT_EQ(run(), first);
  EXPECT_NE(first.find('x'), std::string::npos);
  EXPECT_NE(first.find('.'), std::string::npos);

  // An expired token only where one was sent, and never twice in a row: the
  // agent renews once per call.
  const std::string token = api().sign_in_device(new_uuid(), "random")["accessToken"];
  api().post("/__admin/faults/random", {{"seed", 1},
                                        {"rate", 1},
                                        {"paths", Json::array({"/api/v1/auth/me", kUpdates})},
                                        {"kinds", Json::array({"tokenExpired"})}});
  EXPECT_EQ(api().get(kUpdates).status, 204);
  const Reply expired = api().get("/api/v1/auth/me", token);
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(expired.code(), "TOKEN_EXPIRED");
  EXPECT_EQ(api().get("/api/v1/auth/me", token).status, 200);
  EXPECT_EQ(api().get("/api/v1/auth/me", token).code(), "TOKEN_EXPIRED");
}

TEST_F(Faults, JournalListsRequestsWithoutTheirTokens) {
  const Json session = api().sign_in_device(new_uuid(), "journal");
  ASSERT_TRUE(session.is_object());
  ASSERT_EQ(api().del("/__admin/requests").status, 204);
  const std::string token = session["accessToken"];
  ASSERT_EQ(api().get("/api/v1/auth/me", token).status, 200);
  ASSERT_EQ(api().post("/api/v1/auth/login", {{"email", "x@y"}, {"password", "p"}}).status, 401);

  const Reply journal = api().get("/__admin/requests");
  ASSERT_EQ(journal.status, 200);
  const Json& list = journal.json["requests"];
  ASSERT_EQ(list.size(), 2u) << journal.body << " (admin calls are not listed)";
  EXPECT_EQ(list[0]["method"], "GET");
  EXPECT_EQ(list[0]["path"], "/api/v1/auth/me");
  EXPECT_EQ(list[0]["authorization"], true);
  EXPECT_EQ(list[1]["path"], "/api/v1/auth/login");
  EXPECT_EQ(list[1]["authorization"], false);
  EXPECT_EQ(list[1]["body"]["email"], "x@y");
  EXPECT_LT(list[0]["seq"].get<int>(), list[1]["seq"].get<int>());
  EXPECT_EQ(journal.body.find(token), std::string::npos) << "the token leaked into the journal";

  ASSERT_EQ(api().del("/__admin/requests").status, 204);
  EXPECT_EQ(api().get("/__admin/requests").json["requests"].size(), 0u);
}

}  // namespace
}  // namespace quorvel::test
