// The tick notes the web site in the browser in front and the closed
// interval carries the sites beside its row.
#include "db/local_store.hpp"
#include "engine/timer_fixture.hpp"

namespace quorvel::test {
namespace {

class SitesTest : public TimerTest {
 protected:
  // nullopt when the interval has no sites row.
  std::optional<std::string> sites_json(const std::string& interval_id) {
    return engine->store().with_lock([&](db::Connection& c) -> std::optional<std::string> {
      auto row = c.query_row("SELECT sites_json FROM local_interval_sites WHERE interval_id = ?1", interval_id);
      EXPECT_TRUE(row.ok());
      if (!row || !*row) return std::nullopt;
      return (*row)->text_at(0);
    });
  }

  // Two pages of one site around an editor, another site, a banking page
  // (private by the default policy) and a private-browsing window.
  std::optional<std::string> track_browsing() {
    // The tick due at this very instant runs first, so every second that
    // follows is one sample.
    advance(0.5);
    start_ok();
    const std::string id = engine->lock()->tracking->interval_id;
    host->set_foreground({"docs.alpha.test/guide \u2014 Mozilla Firefox", "Firefox"});
    advance(20);
    host->set_foreground({"notes.txt", "Editor"});
    advance(5);
    host->set_foreground({"docs.alpha.test/api \u2014 Mozilla Firefox", "Firefox"});
    advance(10);
    host->set_foreground({"Example Domain - example.org - Google Chrome", "Google Chrome"});
    advance(5);
    host->set_foreground({"Online Banking - bank.example.com - Google Chrome", "Google Chrome"});
    advance(5);
    host->set_foreground({"example.com \u2014 Mozilla Firefox Private Browsing", "Firefox"});
    advance(5);
    EXPECT_TRUE(engine::stop_tracking(*engine).ok());
    return sites_json(id);
  }
};

TEST_F(SitesTest, TheClosedIntervalListsTheSitesInFront) {
  struct Case {
    const char* name;
    std::function<void(engine::AgentPolicy&)> policy;
    std::optional<std::string> sites;
  };
  const Case cases[] = {
      // Another application between two pages of a site does not end its run.
      {"sites with page titles",
       [](auto& p) { p.app_tracking = "APPS_AND_SITES"; },
       R"([{"appName":"docs.alpha.test","seconds":30,"sessions":1,"windowTitle":"docs.alpha.test/api"},)"
       R"({"appName":"example.org","seconds":5,"sessions":1,"windowTitle":"Example Domain - example.org"}])"},
      {"sites without titles",
       [](auto& p) {
         p.app_tracking = "APPS_AND_SITES";
         p.capture_window_titles = false;
       },
       R"([{"appName":"docs.alpha.test","seconds":30,"sessions":1},{"appName":"example.org","seconds":5,"sessions":1}])"},
      {"sites from titles are hosts also with full addresses",
       [](auto& p) {
         p.app_tracking = "APPS_AND_SITES";
         p.site_detail = "FULL_URL";
         p.capture_window_titles = false;
       },
       R"([{"appName":"docs.alpha.test","seconds":30,"sessions":1},{"appName":"example.org","seconds":5,"sessions":1}])"},
      {"applications only", [](auto& p) { p.app_tracking = "APPS"; }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_policy([&](engine::PolicyState& s) {
      s.policy = engine::AgentPolicy{};
      c.policy(s.policy);
    });
    EXPECT_EQ(track_browsing(), c.sites);
  }
}

}  // namespace
}  // namespace quorvel::test
