#include <gtest/gtest.h>

#include <fstream>

#include "engine/policy/cached_policy.hpp"
#include "engine/tick/tick_loop.hpp"
#include "engine_fixture.hpp"
#include "util/log.hpp"

namespace quorvel::test {
namespace {

using StartupTest = EngineFixture;

TEST_F(StartupTest, StoredSessionIsRestoredAndACorruptOneMeansSignedOut) {
  struct Case {
    const char* name;
    std::optional<std::string> stored;
    bool signed_in;
  };
  const Case cases[] = {
      {"valid device session", engine::to_json(test_session()).dump(), true},
      {"not JSON", "{\"apiBase\":", false},
      {"missing user field", R"({"apiBase":"https://q","token":"t","expiresAt":"x","user":{"id":"u"}})", false},
      {"no session", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scheduler->stop();
    if (c.stored) {
      ASSERT_TRUE(engine->store().kv_set("session", *c.stored).ok());
    } else {
      ASSERT_TRUE(engine->store().kv_delete("session").ok());
    }
    engine.reset();
    start();
    const Json s = snapshot();
    EXPECT_EQ(s["signedIn"], c.signed_in);
    if (c.signed_in) {
      EXPECT_EQ(s["user"], engine::to_json(test_user()));
      EXPECT_EQ(s["apiBase"], "https://quorvel.example");
      EXPECT_EQ(s["deviceSession"], true);
    }
  }
}

TEST_F(StartupTest, ACachedPolicyThatCannotBeReadFallsBackToTheDefaultsWithAWarning) {
  engine::PolicyState mine = engine::PolicyState::defaults("user-1");
  mine.policy.screenshots_per_slot = 1;
  mine.policy.idle_timeout_seconds.reset();  // never asked, which must survive the restart
  mine.policy_version = "7";
  mine.source = engine::PolicySource::Server;
  const std::string valid = engine::cached_policy_json(mine).dump();
  Json wrong_type = engine::cached_policy_json(mine);
  wrong_type["policy"]["screenshotsPerSlot"] = "three";
  engine::PolicyState theirs = mine;
  theirs.employee_id = "user-2";
  struct Case {
    const char* name;
    std::string stored;
    bool cached;
    bool warned;
  };
  const Case cases[] = {
      {"this employee's policy", valid, true, false},
      {"not JSON", valid.substr(0, 40), false, true},
      {"a member of the wrong type", wrong_type.dump(), false, true},
      {"nested past any policy", std::string(100, '[') + std::string(100, ']'), false, true},
      {"another employee's policy", engine::cached_policy_json(theirs).dump(), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scheduler->stop();
    ASSERT_TRUE(engine->store().kv_set("session", engine::to_json(test_session()).dump()).ok());
    ASSERT_TRUE(engine->store().kv_set("agent_policy", c.stored).ok());
    engine.reset();
    LogCapture log(quorvel::log::engine());
    start();
    const Json policy = snapshot()["policy"];
    const auto lines = log.lines();
    const bool warned = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
      return l.starts_with("warning quorvel_desktop_lib::engine: the cached policy cannot be read (");
    });
    EXPECT_EQ(warned, c.warned);
    EXPECT_EQ(policy["source"], engine::to_string(c.cached ? engine::PolicySource::Cache : engine::PolicySource::Defaults));
    EXPECT_EQ(policy["policy"]["screenshotsPerSlot"], c.cached ? 1 : 3);
    EXPECT_EQ(policy["policy"]["idleTimeoutSeconds"], c.cached ? Json(nullptr) : Json(300));
    EXPECT_EQ(policy["version"], c.cached ? Json("7") : Json(nullptr));
  }
}

TEST_F(StartupTest, ThePolicyCacheIsWrittenWholeOrNotAtAll) {
  engine::PolicyState first = engine::PolicyState::defaults("user-1");
  first.policy_version = "7";
  first.acknowledged_version = "7";
  ASSERT_TRUE(engine::save_policy_cache(engine->store(), first).ok());
  const auto kept = [&] {
    std::vector<std::optional<std::string>> rows;
    for (const char* key : {"agent_policy", "agent_policy_version", "agent_policy_acked_version"}) {
      rows.push_back(engine->store().kv_get(key).value());
    }
    return rows;
  };
  const auto before = kept();

  // The last of the three writes fails, after the first two went through.
  engine->store().with_lock([](db::Connection& c) {
    ASSERT_TRUE(c.exec("CREATE TRIGGER refuse_ack BEFORE UPDATE ON kv WHEN NEW.key = 'agent_policy_acked_version' "
                       "BEGIN SELECT RAISE(ABORT, 'disk full'); END")
                    .ok());
  });
  engine::PolicyState second = first;
  second.policy.screenshots_per_slot = 1;
  second.policy_version = "8";
  second.acknowledged_version = "8";
  const auto saved = engine::save_policy_cache(engine->store(), second);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().message, "disk full");
  EXPECT_EQ(kept(), before);
}

TEST_F(StartupTest, DataDirectoryWithoutADatabaseFailsStartUpWithSqliteText) {
  scheduler->stop();
  TempDir other;
  {
    std::ofstream f(other / "quorvel-queue.sqlite3", std::ios::binary);
    f << "this is not a database, just bytes that happen to be here";
  }
  auto sched = std::make_shared<runtime::VirtualScheduler>(clock);
  auto started = engine::start_engine({.data_dir = other.path(),
                                       .host = host,
                                       .monitor = std::make_shared<activity::ActivityMonitor>(now_s()),
                                       .scheduler = sched});
  ASSERT_FALSE(started.ok());
  EXPECT_NE(started.error().find("file is not a database"), std::string::npos) << started.error();
}

TEST_F(StartupTest, ASecondStartOnTheSameDataDirectoryIsRefusedWhileTheFirstEngineLives) {
  auto second = [&] {
    return engine::start_engine({.data_dir = dir.path(),
                                 .host = host,
                                 .monitor = std::make_shared<activity::ActivityMonitor>(now_s()),
                                 .scheduler = std::make_shared<runtime::VirtualScheduler>(clock)});
  };
  auto refused = second();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "another Quorvel agent is already using " + dir.path().string() +
                                 "; quit it before starting this one");
  // The refused start touched nothing the first one works on.
  EXPECT_EQ(snapshot()["signedIn"], false);

  scheduler->stop();
  engine.reset();
  auto after = second();
  EXPECT_TRUE(after.ok()) << (after.ok() ? "" : after.error());
}

TEST_F(StartupTest, ClockJumpWhileStoppedResetsLastInput) {
  monitor->set_last_input_at(now_s() - 500);
  scheduler->advance(1000);
  EXPECT_EQ(monitor->last_input_at(), now_s() - 501) << "an ordinary tick keeps the last input";
  clock->jump_wall(3'600'000);
  scheduler->advance(1000);
  EXPECT_EQ(monitor->last_input_at(), now_s());
}

}  // namespace
}  // namespace quorvel::test
