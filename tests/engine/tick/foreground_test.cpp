// The tick samples what is in front while the timer runs and the interval
// row carries the applications in front.
#include "db/local_store.hpp"
#include "engine/timer_fixture.hpp"

namespace quorvel::test {
namespace {

class ForegroundTest : public TimerTest {
 protected:
  std::optional<std::string> apps_json(const std::string& interval_id) {
    return engine->store().with_lock([&](db::Connection& c) -> std::optional<std::string> {
      auto row = c.query_row("SELECT apps_json FROM local_intervals WHERE interval_id = ?1", interval_id);
      EXPECT_TRUE(row.ok() && *row);
      if (!row || !*row) return std::nullopt;
      return (*row)->text_at(0);
    });
  }

  // Editor 20 s, KeePassXC 10 s, Editor 5 s, then the stop; the closed row's apps.
  std::optional<std::string> track_three_stretches() {
    start_ok();
    const std::string id = engine->lock()->tracking->interval_id;
    host->set_foreground({"Doc one", "Editor"});
    advance(20);
    host->set_foreground({"Vault", "KeePassXC"});
    advance(10);
    host->set_foreground({"Doc two", "Editor"});
    advance(5);
    EXPECT_TRUE(engine::stop_tracking(*engine).ok());
    return apps_json(id);
  }
};

TEST_F(ForegroundTest, TheClosedRowListsTheApplicationsInFront) {
  struct Case {
    const char* name;
    std::function<void(engine::AgentPolicy&)> policy;
    std::optional<std::string> apps;
  };
  const Case cases[] = {
      {"titles kept, but not the private KeePassXC's", [](auto&) {},
       R"([{"appName":"Editor","seconds":25,"sessions":2,"windowTitle":"Doc one"},)"
       R"({"appName":"KeePassXC","seconds":10,"sessions":1}])"},
      {"no private applications", [](auto& p) { p.private_apps.clear(); },
       R"([{"appName":"Editor","seconds":25,"sessions":2,"windowTitle":"Doc one"},)"
       R"({"appName":"KeePassXC","seconds":10,"sessions":1,"windowTitle":"Vault"}])"},
      {"no window titles", [](auto& p) { p.capture_window_titles = false; },
       R"([{"appName":"Editor","seconds":25,"sessions":2},{"appName":"KeePassXC","seconds":10,"sessions":1}])"},
      {"application tracking off", [](auto& p) { p.app_tracking = "OFF"; }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_policy([&](engine::PolicyState& s) {
      s.policy = engine::AgentPolicy{};
      c.policy(s.policy);
    });
    EXPECT_EQ(track_three_stretches(), c.apps);
  }
}

}  // namespace
}  // namespace quorvel::test
