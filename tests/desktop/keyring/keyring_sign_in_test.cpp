// Sign-in, restart, token renewal and sign-out with the session's tokens in a
// real gnome-keyring, and with a secret service that never answers, against
// the devserver.
#include <gtest/gtest.h>

#include <cstdlib>

#include "commands/command_registry.hpp"
#include "credentials/credential_store.hpp"
#include "credentials/libsecret_backend.hpp"
#include "db/local_store.hpp"
#include "engine/account/session_storage.hpp"
#include "engine/startup.hpp"
#include "host/simulated_host.hpp"
#include "runtime/virtual_scheduler.hpp"
#include "store/store_test_support.hpp"
#include "support/devserver_process.hpp"
#include "support/issued_token_watch.hpp"
#include "util/log.hpp"

namespace quorvel::test {
namespace {

// An engine on virtual time whose keychain is the session's secret service.
class KeychainEngineTest : public ::testing::Test {
 protected:
  explicit KeychainEngineTest(std::string mode) : mode_(std::move(mode)) {}

  void SetUp() override {
    const char* mode = std::getenv("QUORVEL_KEYRING_MODE");
    // Started in the wrong session is a wiring fault, not a reason to pass untested.
    ASSERT_TRUE(mode && mode_ == mode) << "needs a keyring session of mode " << mode_ << ", not "
                                       << (mode ? mode : "none");
    ASSERT_TRUE(server.running());
    keychain = credentials::open_secret_service(
        {.limit = std::chrono::milliseconds(1000), .quiet_after_timeout = std::chrono::minutes(5)});
    ASSERT_NE(keychain, nullptr);
    start();
  }
  // Whatever a test did, no token the server issued may reach a log.
  void TearDown() override {
    if (scheduler) scheduler->stop();
    for (const std::string& line : token_watch.lines_with_tokens()) ADD_FAILURE() << "a token in the log: " << line;
  }

  void start() {
    scheduler = std::make_shared<runtime::VirtualScheduler>(clock);
    auto started = engine::start_engine({.data_dir = dir.path(),
                                         .host = host,
                                         .monitor = std::make_shared<activity::ActivityMonitor>(0),
                                         .scheduler = scheduler,
                                         .keychain = keychain});
    ASSERT_TRUE(started.ok()) << started.error();
    engine = std::move(started).value();
  }
  void restart() {
    scheduler->stop();
    engine.reset();
    start();
  }

  Json ok(const std::string& command, const Json& args = Json::object()) {
    const commands::Reply r = registry.dispatch(command, args, engine);
    EXPECT_EQ(r.kind, commands::Reply::Kind::Ok) << command << ": " << r.value.dump();
    return r.value;
  }
  Json sign_in() {
    return ok("login", {{"apiBase", server.url()}, {"email", kDemoEmail}, {"password", kDemoPassword}});
  }
  Json session_row() {
    auto text = engine->store().kv_get("session");
    return text.ok() && text->has_value() ? Json::parse(**text) : Json(nullptr);
  }
  std::optional<std::string> in_keyring(const std::string& account) {
    auto found = keychain->lookup(account);
    EXPECT_TRUE(found.ok());
    return found.ok() ? *found : std::nullopt;
  }
  std::string session_token() {
    auto s = engine->lock();
    return s->session ? s->session->token : std::string();
  }

  std::string mode_;
  DevServer server;
  TempDir dir;
  std::shared_ptr<runtime::VirtualClock> clock = std::make_shared<runtime::VirtualClock>(1'800'000'000'000);
  std::shared_ptr<host::SimulatedHost> host = std::make_shared<host::SimulatedHost>(clock);
  std::shared_ptr<runtime::VirtualScheduler> scheduler;
  std::shared_ptr<credentials::SecretBackend> keychain;
  std::shared_ptr<engine::Engine> engine;
  commands::CommandRegistry registry = commands::make_command_registry();
  IssuedTokenWatch token_watch;
};

class KeyringSignInTest : public KeychainEngineTest {
 protected:
  KeyringSignInTest() : KeychainEngineTest("unlocked") {}
};

TEST_F(KeyringSignInTest, DeviceSessionKeepsBothTokensInTheKeyringAcrossARestart) {
  LogCapture engine_log(log::engine());
  const std::string user_id = sign_in()["user"]["id"];
  bool logged = false;
  for (const auto& l : engine_log.lines()) logged |= l.find("signed in with a device session (Keychain)") != std::string::npos;
  EXPECT_TRUE(logged);

  const Json row = session_row();
  EXPECT_FALSE(row.contains("token"));
  EXPECT_EQ(row["user"]["id"], user_id);
  EXPECT_TRUE(row["deviceRowId"].is_string());
  EXPECT_EQ(in_keyring(engine::access_token_account(user_id)), session_token());
  ASSERT_TRUE(in_keyring(user_id).has_value());
  EXPECT_EQ(engine->store().kv_get(credentials::CredentialStore::fallback_key(user_id)).value(), std::nullopt);

  const std::string token = session_token();
  restart();
  EXPECT_EQ(session_token(), token);
  EXPECT_EQ(ok("list_projects").size(), 3u);
}

TEST_F(KeyringSignInTest, RenewedTokensGoBackToTheKeyring) {
  const std::string user_id = sign_in()["user"]["id"];
  const auto refresh_before = in_keyring(user_id);
  const std::string access_before = session_token();
  server.admin("POST", "/__admin/tokens/expire");

  EXPECT_EQ(ok("list_projects").size(), 3u);
  EXPECT_NE(session_token(), access_before);
  EXPECT_EQ(in_keyring(engine::access_token_account(user_id)), session_token());
  EXPECT_NE(in_keyring(user_id), refresh_before);
  EXPECT_FALSE(session_row().contains("token"));
}

TEST_F(KeyringSignInTest, SignOutRemovesTheTokensFromTheKeyring) {
  const std::string user_id = sign_in()["user"]["id"];
  EXPECT_EQ(ok("logout")["signedIn"], false);
  EXPECT_EQ(in_keyring(user_id), std::nullopt);
  EXPECT_EQ(in_keyring(engine::access_token_account(user_id)), std::nullopt);
  EXPECT_TRUE(session_row().is_null());
}

TEST_F(KeyringSignInTest, PasswordSessionHasOnlyItsAccessTokenThere) {
  server.admin("POST", "/__admin/scenario", {{"deviceSessions", false}});
  const std::string user_id = sign_in()["user"]["id"];
  EXPECT_EQ(in_keyring(engine::access_token_account(user_id)), session_token());
  EXPECT_EQ(in_keyring(user_id), std::nullopt);
  EXPECT_TRUE(session_row()["deviceRowId"].is_null());
  EXPECT_FALSE(session_row().contains("token"));
}

TEST_F(KeyringSignInTest, TokensWrittenWithoutAKeychainAreStillRead) {
  // A session from a run without a keychain: everything in the database.
  const std::string user_id = sign_in()["user"]["id"];
  const std::string access = session_token();
  const std::string refresh = *in_keyring(user_id);
  Json legacy = session_row();
  legacy["token"] = access;
  ASSERT_TRUE(engine->store().kv_set("session", legacy.dump()).ok());
  ASSERT_TRUE(engine->store().kv_set(credentials::CredentialStore::fallback_key(user_id), refresh).ok());
  ASSERT_TRUE(keychain->remove(user_id).ok());
  ASSERT_TRUE(keychain->remove(engine::access_token_account(user_id)).ok());

  restart();
  EXPECT_EQ(session_token(), access);
  // The refresh token in the database still renews the session; the new
  // tokens then move to the keyring.
  server.admin("POST", "/__admin/tokens/expire");
  EXPECT_EQ(ok("list_projects").size(), 3u);
  EXPECT_NE(session_token(), access);
  EXPECT_TRUE(in_keyring(user_id).has_value());
  EXPECT_EQ(engine->store().kv_get(credentials::CredentialStore::fallback_key(user_id)).value(), std::nullopt);
  EXPECT_FALSE(session_row().contains("token"));
}

class SilentKeyringSignInTest : public KeychainEngineTest {
 protected:
  SilentKeyringSignInTest() : KeychainEngineTest("silent") {}
  std::optional<std::string> kv(const std::string& key) { return engine->store().kv_get(key).value(); }
};

TEST_F(SilentKeyringSignInTest, SignInRestartAndSignOutGoOnWithTheDatabase) {
  LogCapture credentials_log(log::credentials());
  const std::string user_id = sign_in()["user"]["id"];
  const std::string token = session_token();
  EXPECT_EQ(session_row()["token"], token);
  EXPECT_TRUE(kv(credentials::CredentialStore::fallback_key(user_id)).has_value());
  const auto lines = credentials_log.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("OS keychain unavailable (the secret service did not answer within 1000 ms); storing "
                          "the Quorvel sign-in in the local database instead"),
            std::string::npos)
      << lines[0];

  restart();
  EXPECT_EQ(session_token(), token);
  server.admin("POST", "/__admin/tokens/expire");
  EXPECT_EQ(ok("list_projects").size(), 3u);  // renewed with the refresh token from the database
  EXPECT_NE(session_row()["token"], token);

  EXPECT_EQ(ok("logout")["signedIn"], false);
  EXPECT_EQ(kv("session"), std::nullopt);
  EXPECT_EQ(kv(credentials::CredentialStore::fallback_key(user_id)), std::nullopt);
}

}  // namespace
}  // namespace quorvel::test
