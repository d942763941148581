#pragma once
// A started engine on a simulated desktop and virtual time, with its store in
// a temporary folder: the same start-up as the app.
#include <gtest/gtest.h>

#include <memory>

#include "db/local_store.hpp"
#include "engine/engine.hpp"
#include "engine/startup.hpp"
#include "host/simulated_host.hpp"
#include "runtime/virtual_scheduler.hpp"
#include "store/store_test_support.hpp"

namespace quorvel::test {

// 2027-01-15T08:00:00Z, a slot boundary.
inline constexpr std::int64_t kStartWallMs = 1'800'000'000'000;

class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override { start(); }
  void TearDown() override {
    if (scheduler) scheduler->stop();
  }

  void start() {
    scheduler = std::make_shared<runtime::VirtualScheduler>(clock);
    monitor = std::make_shared<activity::ActivityMonitor>(clock->wall_ms() / 1000);
    auto started = engine::start_engine({.data_dir = dir.path(),
                                         .host = host,
                                         .monitor = monitor,
                                         .scheduler = scheduler,
                                         .keychain = keychain,
                                         .random = random,
                                         .storage_limits = storage_limits});
    ASSERT_TRUE(started.ok()) << started.error();
    engine = std::move(started).value();
  }

  Json snapshot() {
    auto s = engine->lock();
    return engine->snapshot(*s);
  }

  std::int64_t now_s() const { return clock->wall_ms() / 1000; }

  TempDir dir;
  std::shared_ptr<runtime::VirtualClock> clock = std::make_shared<runtime::VirtualClock>(kStartWallMs);
  std::shared_ptr<host::SimulatedHost> host = std::make_shared<host::SimulatedHost>(clock);
  std::shared_ptr<runtime::VirtualScheduler> scheduler;
  std::shared_ptr<activity::ActivityMonitor> monitor;
  std::shared_ptr<engine::Engine> engine;
  // Set before start(): the screenshot moments' source and the queue's cap.
  std::shared_ptr<util::RandomSource> random = util::system_random();
  engine::StorageLimits storage_limits;
  // None: tokens stay in the local database, as on a desktop without one.
  std::shared_ptr<credentials::SecretBackend> keychain;
};

inline engine::AuthUser test_user(std::string id = "user-1") {
  return {id, "org-1", "Acme", "Ada Lovelace", "ada@example.com", "EMPLOYEE", "ACTIVE", "Europe/Berlin"};
}

inline engine::Session test_session(std::string user_id = "user-1") {
  return {"https://quorvel.example", "token-abc", "2027-01-16T08:00:00Z", test_user(std::move(user_id)),
          std::string("device-row-1")};
}

}  // namespace quorvel::test
