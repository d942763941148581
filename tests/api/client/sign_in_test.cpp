// Password sign-in against the devserver: both session kinds, what is stored
// for each, and the failures that must leave nothing behind.
#include <algorithm>

#include "account_fixture.hpp"
#include "credentials/credential_store.hpp"
#include "engine/account/server_url.hpp"
#include "support/scoped_env.hpp"
#include "util/log.hpp"

namespace quorvel::test {
namespace {

bool logged(const LogCapture& log, const std::string& text) {
  const auto lines = log.lines();
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

using SignInTest = AccountTest;

TEST_F(SignInTest, DeviceSessionIsStoredWithItsRefreshTokenInTheFallback) {
  // The device name follows the app's rule: no COMPUTERNAME, so HOSTNAME,
  // trimmed and cut to 200 characters (not bytes).
  std::string long_name;
  for (int i = 0; i < 250; ++i) long_name += "ü";
  ScopedEnv env;
  env.unset("COMPUTERNAME");
  env.set("HOSTNAME", " \t" + long_name + "  ");
  LogCapture engine_log(log::engine());
  LogCapture credentials_log(log::credentials());
  const Json snap = ok("login", {{"apiBase", "  " + server.url() + "//  "},
                                 {"email", "\t " + std::string(kDemoEmail) + " \n"},
                                 {"password", kDemoPassword}});

  EXPECT_EQ(snap["signedIn"], true);
  EXPECT_EQ(snap["deviceSession"], true);
  EXPECT_EQ(snap["apiBase"], server.url());
  EXPECT_EQ(snap["user"]["email"], kDemoEmail);
  EXPECT_EQ(snap["sync"]["online"], true);

  const Json stored = stored_session();
  EXPECT_EQ(stored["apiBase"], server.url());
  EXPECT_TRUE(stored["deviceRowId"].is_string());
  EXPECT_TRUE(stored["token"].is_string());
  const std::string user_id = snap["user"]["id"];
  const auto refresh = kv(credentials::CredentialStore::fallback_key(user_id));
  ASSERT_TRUE(refresh.has_value());
  EXPECT_FALSE(refresh->empty());
  EXPECT_TRUE(logged(credentials_log, "warning quorvel_desktop_lib::credentials: no OS keychain on this system; "
                                      "storing the Quorvel sign-in in the local database"));
  EXPECT_TRUE(logged(engine_log, "info quorvel_desktop_lib::engine: signed in with a device session (LocalFallback)"));

  // What the server was sent: the trimmed address, the registration fields, no osVersion.
  const auto logins = received("POST", "/auth/login");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0]["body"]["email"], kDemoEmail);
  const auto registrations = received("POST", "/agent/devices/register");
  ASSERT_EQ(registrations.size(), 1u);
  const Json& reg = registrations[0]["body"];
  EXPECT_EQ(reg["deviceId"], engine->device_id());
  EXPECT_EQ(reg["platform"], "linux");
  EXPECT_EQ(reg["agentVersion"], "1.3.0");
  EXPECT_EQ(reg["deviceName"], long_name.substr(0, 400));  // 200 two-byte characters
  EXPECT_FALSE(reg.contains("osVersion"));
  EXPECT_EQ(registrations[0]["authorization"], true);
  // Sign-in fetches the policy and wakes the loops that talk to the server.
  EXPECT_EQ(received("GET", "/agent/config").size(), 1u);
  EXPECT_EQ(snap["policy"]["source"], "SERVER");
}

TEST_F(SignInTest, ServerWithoutDeviceSessionsKeepsThePasswordSession) {
  scenario({{"deviceSessions", false}});
  LogCapture engine_log(log::engine());
  const Json snap = sign_in();

  EXPECT_EQ(snap["signedIn"], true);
  EXPECT_EQ(snap["deviceSession"], false);
  const Json stored = stored_session();
  ASSERT_TRUE(stored.contains("deviceRowId"));
  EXPECT_TRUE(stored["deviceRowId"].is_null());
  EXPECT_EQ(kv(credentials::CredentialStore::fallback_key(snap["user"]["id"])), std::nullopt);
  EXPECT_TRUE(logged(engine_log, "server has no device sessions; keeping the password session"));
  // The password token itself is what later requests carry.
  EXPECT_EQ(ok("list_projects").size(), 3u);
}

TEST_F(SignInTest, ServerUrlIsCheckedBeforeAnythingIsSent) {
  struct Case {
    std::string typed;
    const char* code;  // nullptr: passes the check
    std::string message = "Server URL must start with http:// or https://";
  };
  const std::string insecure(engine::kInsecureServerUrlMessage);
  const Case cases[] = {
      {"", "BAD_URL"},
      {"   ", "BAD_URL"},
      {"quorvel.example", "BAD_URL"},
      {"ftp://quorvel.example", "BAD_URL"},
      {"HTTPS://quorvel.example", "BAD_URL"},
      {"Http://quorvel.example", "BAD_URL"},
      {"http:/", "BAD_URL"},
      // The trailing slashes go before the test, leaving "http:".
      {"http://", "BAD_URL"},
      // White space before a trailing slash goes too, leaving "https:".
      {"https://\n/", "BAD_URL"},
      {" http://127.0.0.1:1/ ", nullptr},  // passes; there is just no server there
      // Password and tokens never cross a network in the clear; this computer is fine.
      {"http://quorvel.example", "BAD_URL", insecure},
      {"http://10.0.0.7:8080", "BAD_URL", insecure},
      {"http://127.0.0.1.quorvel.example", "BAD_URL", insecure},
      {"http://localhost.quorvel.example", "BAD_URL", insecure},
      {"http://127.0.0.1@quorvel.example", "BAD_URL", insecure},
      {"http://localhost:1", nullptr},
      {"http://LOCALHOST:1/", nullptr},
      {"http://127.8.9.10:1", nullptr},
      {"http://[::1]:1", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.typed + "'");
    const Json error = failed("login", {{"apiBase", c.typed}, {"email", kDemoEmail}, {"password", kDemoPassword}});
    if (c.code) {
      EXPECT_EQ(error["code"], c.code);
      EXPECT_EQ(error["message"], c.message);
    } else {
      EXPECT_EQ(error["code"], "OFFLINE");
    }
  }
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(kv("session"), std::nullopt);
}

TEST_F(SignInTest, FailedSignInStoresNothing) {
  struct Case {
    const char* name;
    Json fault;  // null: none
    std::string password;
    std::string code;
    std::string message;  // empty: not checked
  };
  const Case cases[] = {
      {"wrong password", nullptr, " " + std::string(kDemoPassword) + " ", "INVALID_CREDENTIALS",
       "The e-mail address or the password is not correct."},
      {"registration refused",
       {{"path", "/api/v1/agent/devices/register"},
        {"status", 403},
        {"body", {{"error", {{"code", "DEVICE_LIMIT"}, {"message", "Too many devices."}}}}}},
       kDemoPassword, "DEVICE_LIMIT", "Too many devices."},
      {"registration rejects the token",
       {{"path", "/api/v1/agent/devices/register"},
        {"status", 401},
        {"body", {{"error", {{"code", "TOKEN_EXPIRED"}, {"message", "expired"}}}}}},
       kDemoPassword, "UNAUTHORIZED", "Your session expired \u2014 please sign in again."},
      {"login answer without a user",
       {{"path", "/api/v1/auth/login"}, {"status", 200}, {"body", {{"token", "t"}, {"expiresAt", "x"}}}},
       kDemoPassword, "BAD_RESPONSE", ""},
      {"registration answer without a device",
       {{"path", "/api/v1/agent/devices/register"},
        {"status", 200},
        {"body", {{"accessToken", "a"}, {"accessTokenExpiresAt", "x"}, {"refreshToken", "r"},
                  {"refreshTokenExpiresAt", "y"}, {"user", {{"id", "u"}}}}}},
       kDemoPassword, "BAD_RESPONSE", ""},
      {"server unreachable during registration",
       {{"path", "/api/v1/agent/devices/register"}, {"drop", true}}, kDemoPassword, "OFFLINE", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.fault.is_null()) fault(c.fault);
    const Json error = failed("login", {{"apiBase", server.url()}, {"email", kDemoEmail}, {"password", c.password}});
    EXPECT_EQ(error["code"], c.code);
    if (!c.message.empty()) {
      EXPECT_EQ(error["message"], c.message);
    }
    EXPECT_EQ(kv("session"), std::nullopt);
    const Json snap = snapshot();
    EXPECT_EQ(snap["signedIn"], false);
    // A failed registration is not a rejected session: nothing to expire.
    EXPECT_EQ(snap["sync"]["authExpired"], false);
    EXPECT_TRUE(events("quorvel://auth-expired").empty());
  }
  // The password went out exactly as typed.
  EXPECT_EQ(received("POST", "/auth/login").front()["body"]["password"], " " + std::string(kDemoPassword) + " ");
  EXPECT_EQ(count_rows(engine->store(), "kv", "key LIKE 'credential:refresh:%'"), 0);
}

TEST_F(SignInTest, SessionThatCannotBeSavedLeavesTheAgentSignedOut) {
  refuse_kv("session", "INSERT");
  const Json error = failed("login", {{"apiBase", server.url()}, {"email", kDemoEmail}, {"password", kDemoPassword}});
  EXPECT_EQ(error["code"], "LOCAL_DB_ERROR");
  EXPECT_NE(error["message"].get<std::string>().find("refused by the test"), std::string::npos);
  const Json snap = snapshot();
  EXPECT_EQ(snap["signedIn"], false);
  EXPECT_EQ(snap["policy"]["source"], "DEFAULTS");
}

TEST_F(SignInTest, OnlyTheFirstSignInEverTurnsAutostartOn) {
  host->set_autostart_state(false);
  EXPECT_EQ(sign_in()["autostart"], true);
  EXPECT_EQ(kv("autostart_initialised"), "1");

  // The user turns it off; later sign-ins leave that alone.
  ok("set_autostart", {{"enabled", false}});
  ok("logout");
  EXPECT_EQ(sign_in()["autostart"], false);
}

TEST_F(SignInTest, FailingAutostartStillCountsAsInitialised) {
  host->set_autostart_state(std::nullopt);  // the facility cannot be used
  LogCapture engine_log(log::engine());
  EXPECT_EQ(sign_in()["signedIn"], true);
  EXPECT_EQ(kv("autostart_initialised"), "1");
  EXPECT_TRUE(logged(engine_log, "warning quorvel_desktop_lib::engine: could not enable start at sign-in: "));
}

TEST_F(SignInTest, SigningInAgainReplacesTheSessionAndClearsWhatBelongedToTheOld) {
  sign_in();
  const std::string first_token = stored_session()["token"];
  {
    auto s = engine->lock();
    s->sync.auth_expired = true;
    s->sync.last_error = "network: gone";
    s->account_suspended = "403: ACCOUNT_SUSPENDED \u2014 suspended";
    s->notice = engine::Notice{"IDLE_STOPPED", "Stopped while you were away.", "2027-01-15T08:00:00.000Z", {}};
  }
  const Json snap = sign_in();
  EXPECT_NE(stored_session()["token"], first_token);
  EXPECT_EQ(snap["sync"]["authExpired"], false);
  EXPECT_TRUE(snap["sync"]["lastError"].is_null());
  // The notice is not the sign-in's to clear.
  EXPECT_EQ(snap["notice"]["code"], "IDLE_STOPPED");
  auto s = engine->lock();
  EXPECT_FALSE(s->account_suspended.has_value());
}

}  // namespace
}  // namespace quorvel::test
