// The tray's menu from snapshots, and its toggle through the page's commands.
#include <gtest/gtest.h>

#include "commands/tray_menu.hpp"
#include "commands/tray_refresher.hpp"
#include "engine/breaks/breaks.hpp"
#include "timer_fixture.hpp"
#include "util/log.hpp"

namespace quorvel::test {
namespace {

using commands::TrayMenu;

TEST(TrayMenuTest, TextsAndStatesFollowTheSnapshot) {
  struct Case {
    const char* name;
    Json snapshot;
    TrayMenu menu;
  };
  const Json brk = {{"since", "2027-01-15T08:00:00.000Z"}};
  const Case cases[] = {
      {"signed out", {{"signedIn", false}, {"tracking", false}, {"onBreak", nullptr}},
       {"Signed out", "Start timer", false, "Quorvel \u2014 Signed out"}},
      {"signed in, stopped", {{"signedIn", true}, {"tracking", false}, {"onBreak", nullptr}},
       {"Not tracking", "Start timer", true, "Quorvel \u2014 Not tracking"}},
      {"tracking for 3,723 s", {{"signedIn", true}, {"tracking", true}, {"elapsedSessionSeconds", 3723}, {"onBreak", nullptr}},
       {"Tracking 1:02:03", "Stop timer", true, "Quorvel \u2014 Tracking 1:02:03"}},
      {"on a break", {{"signedIn", true}, {"tracking", false}, {"onBreak", brk}},
       {"On break", "Resume", true, "Quorvel \u2014 On break"}},
      {"negative elapsed time counts as none",
       {{"signedIn", true}, {"tracking", true}, {"elapsedSessionSeconds", -5}, {"onBreak", nullptr}},
       {"Tracking 0:00:00", "Stop timer", true, "Quorvel \u2014 Tracking 0:00:00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(commands::tray_menu(c.snapshot), c.menu);
  }
  for (const auto& [seconds, text] : std::vector<std::pair<std::int64_t, std::string>>{
           {45, "0:00:45"}, {3723, "1:02:03"}, {86'400, "24:00:00"}, {360'000, "100:00:00"}}) {
    EXPECT_EQ(commands::elapsed_hms(seconds), text);
  }
}

class TrayToggleTest : public TimerTest {
 protected:
  bool toggle() { return commands::toggle_from_tray(registry, engine); }
  commands::CommandRegistry registry = commands::make_command_registry();
};

TEST_F(TrayToggleTest, StartsOnTheLastSelectionStopsAndResumesABreak) {
  start_ok("proj-1", "task-1");
  advance(5);
  EXPECT_FALSE(toggle());  // stops
  EXPECT_FALSE(tracking());
  EXPECT_FALSE(toggle());  // starts again where it was
  ASSERT_TRUE(tracking());
  EXPECT_EQ(snapshot()["projectId"], "proj-1");
  EXPECT_EQ(snapshot()["taskId"], "task-1");

  ASSERT_TRUE(engine::take_break(*engine).ok());
  EXPECT_EQ(commands::tray_menu(snapshot()).toggle_label, "Resume");
  EXPECT_FALSE(toggle());  // resumes on the break's project and task
  EXPECT_TRUE(tracking());
  EXPECT_EQ(snapshot()["taskId"], "task-1");
}

TEST_F(TrayToggleTest, AFailedToggleIsLoggedAndAsksForTheWindow) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string logged;
  };
  const Case cases[] = {
      {"no last selection", [] {}, "tray start/stop: Choose a project first."},
      {"a selection that is not JSON",
       [&] { ASSERT_TRUE(engine->store().kv_set("last_selection", "{\"projectId\":").ok()); },
       "tray start/stop: Choose a project first."},
      {"a project id that is not text",
       [&] { ASSERT_TRUE(engine->store().kv_set("last_selection", R"({"projectId":7})").ok()); },
       "tray start/stop: Choose a project first."},
      {"a start the limit refuses",
       [&] {
         ASSERT_TRUE(engine->store().kv_set("last_selection", R"({"projectId":"proj-1","taskId":null})").ok());
         set_policy([](engine::PolicyState& p) { p.policy.daily_limit_seconds = 28'800; });
         add_closed_time(at_utc(0, 0, 0), 28'800, "aaaaaaaa-0000-4000-8000-000000000001");
       },
       "tray start/stop: You reached your daily limit of 8 h. The timer can start again when the limit resets."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    LogCapture shell_log(log::shell());
    EXPECT_TRUE(toggle());
    EXPECT_FALSE(tracking());
    EXPECT_EQ(shell_log.lines(), std::vector<std::string>{"info quorvel_desktop_lib: " + c.logged});
  }
}

TEST_F(TrayToggleTest, SignedOutNothingStarts) {
  ASSERT_TRUE(engine->store().kv_set("last_selection", R"({"projectId":"proj-1"})").ok());
  engine->lock()->session.reset();
  EXPECT_TRUE(toggle());
  EXPECT_FALSE(tracking());
}

// Once a second, and only what changed: while tracking the clock moves every
// pass; while stopped nothing is pushed until the state changes.
TEST_F(TrayToggleTest, TheRefresherPushesOnlyWhenTheStatusLineChanges) {
  std::vector<TrayMenu> pushed;
  commands::start_tray_refresher(engine, [&](const TrayMenu& m) { pushed.push_back(m); });
  advance(0.5);
  ASSERT_EQ(pushed.size(), 1u);
  EXPECT_EQ(pushed[0].status, "Not tracking");
  EXPECT_TRUE(pushed[0].toggle_enabled);
  advance(10);
  EXPECT_EQ(pushed.size(), 1u);

  start_ok("proj-1");
  advance(3);
  ASSERT_GE(pushed.size(), 3u);
  EXPECT_EQ(pushed.back().toggle_label, "Stop timer");
  EXPECT_EQ(pushed.back().tooltip, "Quorvel \u2014 " + pushed.back().status);
  for (std::size_t i = 1; i < pushed.size(); ++i) EXPECT_NE(pushed[i].status, pushed[i - 1].status);
  {
    auto s = engine->lock();
    EXPECT_EQ(commands::tray_menu(engine->status_snapshot(*s)), commands::tray_menu(engine->snapshot(*s)));
  }

  ASSERT_TRUE(toggle() == false);
  const std::size_t after_stop = pushed.size();
  advance(5);
  EXPECT_EQ(pushed.size(), after_stop + 1);
  EXPECT_EQ(pushed.back().status, "Not tracking");

  ASSERT_FALSE(toggle());  // on again, then a break
  ASSERT_TRUE(engine::take_break(*engine).ok());
  advance(1.5);
  EXPECT_EQ(pushed.back().status, "On break");
  EXPECT_EQ(pushed.back().toggle_label, "Resume");

  engine->lock()->session.reset();
  advance(1.5);
  EXPECT_EQ(pushed.back().status, "Signed out");
  EXPECT_FALSE(pushed.back().toggle_enabled);
}

}  // namespace
}  // namespace quorvel::test
