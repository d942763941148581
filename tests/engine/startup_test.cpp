#include <gtest/gtest.h>

#include <fstream>

#include "engine/tick_loop.hpp"
#include "engine_fixture.hpp"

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
