// The secret-service keychain on a private D-Bus session (see
// in_keyring_session.sh): each suite runs under the mode its name says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "credentials/credential_store.hpp"
#include "credentials/libsecret_backend.hpp"
#include "store/store_test_support.hpp"
#include "support/scoped_env.hpp"
#include "util/log.hpp"

namespace quorvel::test {
namespace {

using credentials::LibsecretBackend;

// Each suite is started in the session its name says (CMakeLists.txt); any
// other session is a wiring fault, not a reason to pass untested.
::testing::AssertionResult in_mode(const char* mode) {
  const char* actual = std::getenv("QUORVEL_KEYRING_MODE");
  if (actual && std::string(actual) == mode) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "needs a keyring session of mode " << mode << ", not "
                                       << (actual ? actual : "none");
}


TEST(UnlockedKeyring, SecretsAreStoredFoundReplacedAndRemoved) {
  ASSERT_TRUE(in_mode("unlocked"));
  auto keychain = credentials::open_secret_service();
  ASSERT_NE(keychain, nullptr);

  EXPECT_EQ(keychain->lookup("user-a").value(), std::nullopt);
  ASSERT_TRUE(keychain->store("user-a", "first secret").ok());
  ASSERT_TRUE(keychain->store("user-b", "other secret").ok());
  EXPECT_EQ(keychain->lookup("user-a").value(), "first secret");
  ASSERT_TRUE(keychain->store("user-a", "second secret").ok());
  EXPECT_EQ(keychain->lookup("user-a").value(), "second secret");
  EXPECT_EQ(keychain->lookup("user-b").value(), "other secret");

  ASSERT_TRUE(keychain->remove("user-a").ok());
  EXPECT_EQ(keychain->lookup("user-a").value(), std::nullopt);
  EXPECT_TRUE(keychain->remove("user-a").ok());  // nothing left to remove is fine
  EXPECT_EQ(keychain->lookup("user-b").value(), "other secret");
}

TEST(UnlockedKeyring, CredentialStoreKeepsTheRefreshTokenThereAndNotInTheDatabase) {
  ASSERT_TRUE(in_mode("unlocked"));
  TempDir dir;
  auto store = open_store(dir / "q.sqlite3");
  ASSERT_TRUE(store->kv_set(credentials::CredentialStore::fallback_key("u-1"), "stale").ok());
  credentials::CredentialStore credentials(store, credentials::open_secret_service());

  EXPECT_EQ(credentials.store_refresh_token("u-1", "refresh-1"), credentials::Backend::Keychain);
  EXPECT_EQ(store->kv_get(credentials::CredentialStore::fallback_key("u-1")).value(), std::nullopt);
  EXPECT_EQ(credentials.read_refresh_token("u-1"), "refresh-1");
  credentials.delete_refresh_token("u-1");
  EXPECT_EQ(credentials.read_refresh_token("u-1"), std::nullopt);
}

TEST(NoSecretService, NoServiceOnTheBusMeansNoKeychain) {
  ASSERT_TRUE(in_mode("none"));
  EXPECT_EQ(credentials::open_secret_service(), nullptr);

  // Asked anyway, the backend answers at once with the bus's refusal and the
  // credential store falls back, saying why.
  TempDir dir;
  auto store = open_store(dir / "q.sqlite3");
  LogCapture log(log::credentials());
  credentials::CredentialStore credentials(store, std::make_shared<LibsecretBackend>());
  EXPECT_EQ(credentials.store_refresh_token("u-1", "refresh-1"), credentials::Backend::LocalFallback);
  EXPECT_EQ(store->kv_get(credentials::CredentialStore::fallback_key("u-1")).value(), "refresh-1");
  EXPECT_EQ(credentials.read_refresh_token("u-1"), "refresh-1");
  const auto lines = log.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind("warning quorvel_desktop_lib::credentials: OS keychain unavailable (", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("); storing the Quorvel sign-in in the local database instead"), std::string::npos);
}

TEST(NoSecretService, NoSessionBusAtAllMeansNoKeychain) {
  ASSERT_TRUE(in_mode("none"));
  ScopedEnv env;
  env.keep("DBUS_SESSION_BUS_ADDRESS");
  env.keep("XDG_RUNTIME_DIR");
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  TempDir empty_runtime;
  setenv("XDG_RUNTIME_DIR", empty_runtime.path().c_str(), 1);
  EXPECT_EQ(credentials::open_secret_service(), nullptr);
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(credentials::open_secret_service(), nullptr);
}

TEST(LockedKeyring, KeyringThatWantsAPromptIsAFailureNotAWait) {
  ASSERT_TRUE(in_mode("locked"));
  auto keychain = credentials::open_secret_service({.limit = std::chrono::milliseconds(1500),
                                                    .quiet_after_timeout = std::chrono::minutes(5)});
  ASSERT_NE(keychain, nullptr);  // the service is there, it just cannot be used

  TempDir dir;
  auto store = open_store(dir / "q.sqlite3");
  credentials::CredentialStore credentials(store, keychain);
  EXPECT_EQ(credentials.store_refresh_token("u-1", "refresh-1"), credentials::Backend::LocalFallback);
  EXPECT_EQ(store->kv_get(credentials::CredentialStore::fallback_key("u-1")).value(), "refresh-1");
  EXPECT_EQ(credentials.read_refresh_token("u-1"), "refresh-1");
  credentials.delete_refresh_token("u-1");
  EXPECT_EQ(credentials.read_refresh_token("u-1"), std::nullopt);
}

TEST(SilentSecretService, ServiceThatNeverAnswersCostsOneBoundedWaitThenNone) {
  ASSERT_TRUE(in_mode("silent"));
  auto keychain = credentials::open_secret_service({.limit = std::chrono::milliseconds(1000),
                                                    .quiet_after_timeout = std::chrono::minutes(5)});
  ASSERT_NE(keychain, nullptr);  // it owns the name; it just never answers

  TempDir dir;
  auto store = open_store(dir / "q.sqlite3");
  LogCapture log(log::credentials());
  credentials::CredentialStore credentials(store, keychain);
  EXPECT_EQ(credentials.store_refresh_token("u-1", "refresh-1"), credentials::Backend::LocalFallback);
  // The database's copy is the newer one: read without asking the service.
  EXPECT_EQ(credentials.read_refresh_token("u-1"), "refresh-1");
  EXPECT_EQ(credentials.read_refresh_token("u-2"), std::nullopt);
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("OS keychain unavailable (the secret service did not answer within 1000 ms); storing"),
            std::string::npos)
      << lines[0];
  // The second call does not wait again.
  EXPECT_NE(lines[1].find("OS keychain unavailable (the secret service did not answer a moment ago); no refresh "
                          "token can be read"),
            std::string::npos)
      << lines[1];
}

}  // namespace
}  // namespace quorvel::test
