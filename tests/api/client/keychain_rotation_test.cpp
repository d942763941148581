// Token renewals against the devserver with a keychain that misbehaves in ways
// a real secret service cannot be made to on demand: writes that fail while
// reads still work, and a check of who holds the engine lock during a call.
#include <future>
#include <map>
#include <mutex>

#include "account_fixture.hpp"
#include "credentials/credential_store.hpp"
#include "credentials/secret_backend.hpp"
#include "engine/sign_in/session_revalidation.hpp"

namespace quorvel::test {
namespace {

class TestKeychain : public credentials::SecretBackend {
 public:
  Status<std::string> store(const std::string& account, const std::string& secret) override {
    note_engine_lock();
    std::lock_guard lock(mutex_);
    if (refuse_writes) return Err{std::string("the keyring is locked")};
    entries_[account] = secret;
    return ok_unit;
  }
  Result<std::optional<std::string>, std::string> lookup(const std::string& account) override {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(account);
    return it == entries_.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  Status<std::string> remove(const std::string& account) override {
    std::lock_guard lock(mutex_);
    if (refuse_writes) return Err{std::string("the keyring is locked")};
    entries_.erase(account);
    return ok_unit;
  }

  std::atomic<bool> refuse_writes{false};
  // Set once the engine exists: each write then checks that another thread
  // can take the engine lock meanwhile.
  std::weak_ptr<engine::Engine> engine;
  std::atomic<int> writes_under_engine_lock{0};
  std::atomic<int> writes_checked{0};

 private:
  void note_engine_lock() {
    const auto e = engine.lock();
    if (!e) return;
    auto other = std::async(std::launch::async, [e] { (void)e->lock(); });
    ++writes_checked;
    if (other.wait_for(std::chrono::seconds(5)) != std::future_status::ready) ++writes_under_engine_lock;
  }

  std::mutex mutex_;
  std::map<std::string, std::string> entries_;
};

class KeychainRotationTest : public AccountTest {
 protected:
  void SetUp() override {
    keychain = test_keychain;
    AccountTest::SetUp();
  }
  std::shared_ptr<TestKeychain> test_keychain = std::make_shared<TestKeychain>();
};

TEST_F(KeychainRotationTest, ARotatedTokenTheKeychainCannotTakeIsTheOneSentNext) {
  const std::string user_id = sign_in()["user"]["id"];
  ASSERT_TRUE(test_keychain->lookup(user_id)->has_value());

  test_keychain->refuse_writes = true;
  for (int renewal = 1; renewal <= 2; ++renewal) {
    SCOPED_TRACE(renewal);
    server.admin("POST", "/__admin/tokens/expire");
    EXPECT_EQ(ok("list_projects").size(), 3u);
    EXPECT_EQ(snapshot()["sync"]["authExpired"], false);
  }
  const auto refreshes = received("POST", "/auth/session/refresh");
  ASSERT_EQ(refreshes.size(), 2u);
  EXPECT_NE(refreshes[0]["body"]["refreshToken"], refreshes[1]["body"]["refreshToken"]);

  // Once the keychain takes writes again, the next rotation moves back there.
  test_keychain->refuse_writes = false;
  server.admin("POST", "/__admin/tokens/expire");
  EXPECT_EQ(ok("list_projects").size(), 3u);
  EXPECT_EQ(kv(credentials::CredentialStore::fallback_key(user_id)), std::nullopt);
}

TEST_F(KeychainRotationTest, TheEngineLockIsFreeWhileTheKeychainIsWritten) {
  sign_in();
  test_keychain->engine = engine;
  server.admin("POST", "/__admin/tokens/expire");
  EXPECT_EQ(ok("list_projects").size(), 3u);  // a renewal: the tokens and the session are saved
  advance_ms(0);
  engine::start_account_refresh(engine);      // a revalidation saves the session again
  advance_ms(0);
  EXPECT_GE(test_keychain->writes_checked.load(), 3);
  EXPECT_EQ(test_keychain->writes_under_engine_lock.load(), 0);
}

}  // namespace
}  // namespace quorvel::test
