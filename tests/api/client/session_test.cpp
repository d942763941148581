// The session across restarts: restored offline with the cached policy,
// revalidated in the background, renewed once when the server says the
// access token expired, and given up when the server rejects it.
#include "account_fixture.hpp"
#include "credentials/credential_store.hpp"
#include "util/log.hpp"

namespace quorvel::test {
namespace {

class SessionTest : public AccountTest {
 protected:
  // A new run of the agent on the same data directory; nothing has run yet.
  void restart() {
    scheduler->stop();
    engine.reset();
    server.admin("DELETE", "/__admin/requests");
    host->clear_events();
    start();
  }
};

TEST_F(SessionTest, RestoredSessionStartsWithTheCachedPolicyAndIsRevalidated) {
  scenario({{"policyVersion", "7"}, {"policy", {{"screenshotsPerSlot", 2}}}});
  const Json first = sign_in();
  EXPECT_EQ(first["policy"]["version"], "7");

  restart();
  // Before any request: the session and the cached policy, as offline.
  Json snap = snapshot();
  EXPECT_EQ(snap["signedIn"], true);
  EXPECT_EQ(snap["user"], first["user"]);
  EXPECT_EQ(snap["policy"]["source"], "CACHE");
  EXPECT_EQ(snap["policy"]["version"], "7");
  EXPECT_EQ(snap["policy"]["policy"]["screenshotsPerSlot"], 2);
  EXPECT_TRUE(server.requests().empty());

  // The start-up account refresh: who the user is now, then the policy.
  fault({{"path", "/api/v1/auth/me"}, {"status", 200}, {"body", {{"user", [&] {
           Json u = first["user"];
           u["name"] = "Renamed Employee";
           return u;
         }()}}}});
  advance_ms(0);
  EXPECT_EQ(received("GET", "/auth/me").size(), 1u);
  EXPECT_EQ(received("GET", "/agent/config").size(), 1u);
  snap = snapshot();
  EXPECT_EQ(snap["user"]["name"], "Renamed Employee");
  EXPECT_EQ(stored_session()["user"]["name"], "Renamed Employee");
  EXPECT_EQ(snap["policy"]["source"], "SERVER");
  // It ran once and is done.
  advance_ms(120'000);
  EXPECT_EQ(received("GET", "/auth/me").size(), 1u);
}

TEST_F(SessionTest, RejectedSessionAtStartUpExpiresItOnceAndStopsTraffic) {
  sign_in();
  restart();
  fault({{"path", "/api/v1/auth/me"},
         {"status", 401},
         {"body", {{"error", {{"code", "SESSION_REVOKED"}, {"message", "revoked"}}}}}});
  advance_ms(0);
  Json snap = snapshot();
  EXPECT_EQ(snap["sync"]["authExpired"], true);
  EXPECT_EQ(snap["signedIn"], true);  // still shown, and still persisted
  EXPECT_TRUE(kv("session").has_value());
  const auto expired = events("quorvel://auth-expired");
  ASSERT_EQ(expired.size(), 1u);
  EXPECT_TRUE(expired[0].is_null());
  // The policy is not asked for, and nothing authenticated goes out any more.
  EXPECT_EQ(failed("list_projects")["message"], "Please sign in again.");
  ok("refresh_policy");  // nothing to ask with: succeeds and changes nothing
  EXPECT_EQ(events("quorvel://auth-expired").size(), 1u);
  EXPECT_TRUE(received("GET", "/projects").empty());
  EXPECT_TRUE(received("GET", "/agent/config").empty());

  // A new sign-in clears the flag.
  EXPECT_EQ(sign_in()["sync"]["authExpired"], false);
}

TEST_F(SessionTest, UnreachableServerAtStartUpStillAsksForThePolicyLater) {
  sign_in();
  restart();
  fault({{"path", "/api/v1/auth/me"}, {"drop", true}});
  LogCapture engine_log(log::engine());
  advance_ms(0);
  bool logged = false;
  for (const auto& l : engine_log.lines()) logged |= l.find("could not revalidate session yet: network: ") != std::string::npos;
  EXPECT_TRUE(logged);
  EXPECT_EQ(received("GET", "/agent/config").size(), 1u);
  EXPECT_EQ(snapshot()["sync"]["authExpired"], false);
}

TEST_F(SessionTest, StartUpWithoutASessionAsksNothing) {
  advance_ms(5000);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(SessionTest, ExpiredAccessTokenIsRenewedOnceAndTheRotatedRefreshTokenKept) {
  const std::string user_id = sign_in()["user"]["id"];
  const std::string refresh_key = credentials::CredentialStore::fallback_key(user_id);
  const auto refresh_before = kv(refresh_key);
  const std::string token_before = stored_session()["token"];
  server.admin("POST", "/__admin/tokens/expire");
  server.admin("DELETE", "/__admin/requests");

  EXPECT_EQ(ok("list_projects").size(), 3u);
  EXPECT_EQ(received("POST", "/auth/session/refresh").size(), 1u);
  EXPECT_EQ(received("GET", "/projects").size(), 2u);  // the rejected one and its repeat
  const auto refresh_after = kv(refresh_key);
  ASSERT_TRUE(refresh_after.has_value());
  EXPECT_NE(refresh_after, refresh_before);
  const Json stored = stored_session();
  EXPECT_NE(stored["token"], token_before);
  {
    auto s = engine->lock();
    EXPECT_EQ(s->session->token, stored["token"]);
  }
  EXPECT_EQ(snapshot()["sync"]["authExpired"], false);
}

// Whichever command meets the server's rejection, the session is marked
// expired once, the page is told once, the error reads the same, and
// nothing authenticated goes out after it.
TEST_F(SessionTest, RejectedSessionExpiresItOnceWhicheverCommandMeetsIt) {
  const Json revoked = {{"error", {{"code", "SESSION_REVOKED"}, {"message", "gone"}}}};
  struct Case {
    const char* command;
    Json args;
    const char* path;
    Json body;
  };
  const Case cases[] = {
      {"list_projects", Json::object(), "/api/v1/projects", "no"},
      {"create_task", {{"projectId", "p-1"}, {"name", "x"}}, "/api/v1/projects/p-1/tasks", revoked},
      {"refresh_policy", Json::object(), "/api/v1/agent/config", revoked},
      {"acknowledge_policy", {{"policyVersion", nullptr}}, "/api/v1/agent/config/ack", revoked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    sign_in();
    const std::size_t told_before = events("quorvel://auth-expired").size();
    fault({{"path", c.path}, {"status", 401}, {"body", c.body}});
    const Json error = failed(c.command, c.args);
    EXPECT_EQ(error["code"], "UNAUTHORIZED");
    EXPECT_EQ(error["message"], "Your session expired \u2014 please sign in again.");
    EXPECT_EQ(snapshot()["sync"]["authExpired"], true);
    EXPECT_EQ(events("quorvel://auth-expired").size(), told_before + 1);

    const std::size_t sent = server.requests().size();
    EXPECT_EQ(failed("list_projects")["message"], "Please sign in again.");
    EXPECT_EQ(failed("create_task", {{"projectId", "p-1"}, {"name", "y"}})["message"],
              "Please sign in again.");
    EXPECT_EQ(server.requests().size(), sent);
    EXPECT_EQ(events("quorvel://auth-expired").size(), told_before + 1);
  }
}

TEST_F(SessionTest, ExpiredPasswordSessionCannotBeRenewed) {
  scenario({{"deviceSessions", false}});
  sign_in();
  server.admin("POST", "/__admin/tokens/expire");
  const Json error = failed("list_projects");
  EXPECT_EQ(error["code"], "UNAUTHORIZED");
  EXPECT_EQ(error["message"], "Your session expired \u2014 please sign in again.");
  EXPECT_TRUE(received("POST", "/auth/session/refresh").empty());
  EXPECT_EQ(snapshot()["sync"]["authExpired"], true);
  EXPECT_EQ(events("quorvel://auth-expired").size(), 1u);
}

}  // namespace
}  // namespace quorvel::test
