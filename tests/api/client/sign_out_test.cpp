// Sign-out: the server is told when it can be, the local session goes in any
// case, and what was recorded stays queued for the next sign-in.
#include "account_fixture.hpp"
#include "api/api_client.hpp"
#include "credentials/credential_store.hpp"
#include "util/log.hpp"

namespace quorvel::test {
namespace {

using SignOutTest = AccountTest;

// A closed interval of the signed-in user, waiting for upload.
void queue_interval(engine::Engine& engine, const std::string& employee) {
  engine.store().with_lock([&](db::Connection& c) {
    IntervalRow row;
    row.id = "11111111-1111-4111-8111-111111111111";
    row.employee = employee;
    insert_interval(c, row);
  });
}

TEST_F(SignOutTest, RevokesOnTheServerAndClearsEverySessionMember) {
  const Json signed_in = sign_in();
  const std::string user_id = signed_in["user"]["id"];
  const std::string token = stored_session()["token"];
  queue_interval(*engine, user_id);
  {
    auto s = engine->lock();
    s->sync.last_sync_at_ms = kStartWallMs;
    s->sync.last_error = "network: gone";
    s->sync.syncing = true;
    s->sync.clock_drift_seconds = 400;
    s->sync.clock_drift_flagged = true;
    s->screenshots.last = engine::LastScreenshot{kStartWallMs, std::nullopt, 1, std::nullopt, false};
    s->notice = engine::Notice{"IDLE_STOPPED", "Stopped.", "2027-01-15T08:00:00.000Z", {}};
    s->account_suspended = "suspended";
    s->breaks.on_break = engine::BreakRecord{now_s(), "p", std::nullopt};
    s->tracking_elsewhere = engine::TrackingElsewhere{"other-pc", "2027-01-15T07:00:00.000Z"};
    engine->refresh_figures(*s);
  }
  EXPECT_EQ(snapshot()["sync"]["queuedIntervals"], 1);

  const Json snap = ok("logout");
  EXPECT_EQ(received("POST", "/auth/session/logout").size(), 1u);
  // The server no longer takes the old token.
  const api::ApiClient old(server.url(), token);
  auto me = old.send("GET", "/auth/me");
  ASSERT_FALSE(me.ok());
  EXPECT_EQ(me.error().kind, api::ApiError::Kind::Unauthorized);

  EXPECT_EQ(snap["signedIn"], false);
  EXPECT_TRUE(snap["user"].is_null());
  EXPECT_TRUE(snap["apiBase"].is_null());
  EXPECT_EQ(snap["deviceSession"], false);
  const Json& sync = snap["sync"];
  for (const char* flag : {"online", "syncing", "authExpired", "clockDriftFlagged"}) EXPECT_EQ(sync[flag], false) << flag;
  for (const char* text : {"lastSyncAt", "lastError", "lastFailure"}) EXPECT_TRUE(sync[text].is_null()) << text;
  EXPECT_EQ(sync["clockDriftSeconds"], 0);
  EXPECT_EQ(sync["queuedIntervals"], 0);
  for (const char* member : {"lastScreenshot", "notice", "onBreak", "deviceLink", "trackingElsewhere"}) {
    EXPECT_TRUE(snap[member].is_null()) << member;
  }
  EXPECT_EQ(snap["policy"]["source"], "DEFAULTS");
  EXPECT_TRUE(snap["policy"]["version"].is_null());
  {
    auto s = engine->lock();
    EXPECT_FALSE(s->account_suspended.has_value());
    EXPECT_FALSE(s->policy.employee_id.has_value());
  }
  EXPECT_EQ(kv("session"), std::nullopt);
  EXPECT_EQ(kv(credentials::CredentialStore::fallback_key(user_id)), std::nullopt);
  // The queue and the user's cached policy stay for the next sign-in.
  EXPECT_EQ(count_rows(engine->store(), "local_intervals"), 1);
  EXPECT_TRUE(kv("agent_policy").has_value());
  EXPECT_EQ(sign_in()["sync"]["queuedIntervals"], 1);
}

TEST_F(SignOutTest, CompletesLocallyWhileOffline) {
  const std::string user_id = sign_in()["user"]["id"];
  fault({{"path", "/api/v1/auth/session/logout"}, {"drop", true}});
  LogCapture engine_log(log::engine());

  const Json snap = ok("logout");
  EXPECT_EQ(snap["signedIn"], false);
  EXPECT_EQ(kv("session"), std::nullopt);
  EXPECT_EQ(kv(credentials::CredentialStore::fallback_key(user_id)), std::nullopt);
  bool revocation_logged = false;
  for (const auto& l : engine_log.lines()) {
    revocation_logged |= l.rfind("info quorvel_desktop_lib::engine: could not revoke the tracker session on the "
                                 "server: network: ", 0) == 0;
  }
  EXPECT_TRUE(revocation_logged);
}

TEST_F(SignOutTest, ExpiredSessionIsNotSentToTheServer) {
  sign_in();
  mark_expired();
  EXPECT_EQ(ok("logout")["signedIn"], false);
  EXPECT_TRUE(received("POST", "/auth/session/logout").empty());
}

TEST_F(SignOutTest, SessionRowThatCannotBeDeletedKeepsTheAgentSignedIn) {
  sign_in();
  refuse_kv("session", "DELETE");
  const Json error = failed("logout");
  EXPECT_EQ(error["code"], "LOCAL_DB_ERROR");
  EXPECT_EQ(snapshot()["signedIn"], true);
  EXPECT_TRUE(kv("session").has_value());
}

TEST_F(SignOutTest, PendingIdleQuestionIsDroppedAndItsHeldTimeKept) {
  const std::string user_id = sign_in()["user"]["id"];
  engine->store().with_lock([&](db::Connection& c) {
    IntervalRow row;
    row.id = "22222222-2222-4222-8222-222222222222";
    row.employee = user_id;
    row.held = 1;
    row.hold_until = now_s() + 300;
    insert_interval(c, row);
  });
  {
    auto s = engine->lock();
    s->idle = engine::IdleState{now_s() - 400, now_s() + 200};
    s->hold_pending = true;
  }
  const Json snap = ok("logout");
  EXPECT_TRUE(snap["idle"].is_null());
  EXPECT_EQ(count_rows(engine->store(), "local_intervals", "held = 1"), 0);
  EXPECT_EQ(count_rows(engine->store(), "local_intervals"), 1);
}

}  // namespace
}  // namespace quorvel::test
