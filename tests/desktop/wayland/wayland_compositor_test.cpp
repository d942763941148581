// The headless compositor fixture itself: each kind starts as its own user,
// shows the globals and outputs asked for, takes input, and is gone after stop.
#include "support/wayland_compositor.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>

#include "support/scoped_env.hpp"

namespace quorvel::test {
namespace {

int count_of(const std::vector<std::string>& names, const std::string& name) {
  return static_cast<int>(std::count(names.begin(), names.end(), name));
}

void expect_stops_cleanly(WaylandCompositor& c) {
  const std::string socket = c.socket_path();
  const pid_t pid = c.pid();
  ASSERT_GT(pid, 0);
  EXPECT_EQ(kill(pid, 0), 0);
  c.stop();
  EXPECT_NE(access(socket.c_str(), F_OK), 0) << socket;
  EXPECT_NE(kill(pid, 0), 0) << "compositor " << pid << " still runs";
  EXPECT_TRUE(c.globals().empty());
}

TEST(WaylandCompositor, SwayWithTwoOutputsAndXWayland) {
  auto started = WaylandCompositor::start({.kind = CompositorKind::Sway, .outputs = 2, .xwayland = true});
  ASSERT_TRUE(started.ok()) << started.error();
  WaylandCompositor& c = **started;
  EXPECT_EQ(c.socket_path().front(), '/');
  const auto globals = c.globals();
  EXPECT_EQ(count_of(globals, "zwlr_foreign_toplevel_manager_v1"), 1);
  EXPECT_EQ(count_of(globals, "org_kde_kwin_idle"), 1);
  EXPECT_EQ(count_of(globals, "wl_output"), 2);
  EXPECT_EQ(c.x_display().front(), ':');
  EXPECT_EQ(run_command({"xhost"}, {{"DISPLAY", c.x_display()}}), 0) << "this process cannot reach XWayland";
  expect_stops_cleanly(c);
}

TEST(WaylandCompositor, SwayShowsAWindowAndTakesInput) {
  auto started = WaylandCompositor::start({.kind = CompositorKind::Sway});
  ASSERT_TRUE(started.ok()) << started.error();
  WaylandCompositor& c = **started;
  EXPECT_EQ(count_of(c.globals(), "wl_output"), 1);
  auto window = c.open_window("quorvel-fixture-window");
  ASSERT_TRUE(window.ok()) << window.error();
  auto typed = c.type_text("hello");
  EXPECT_TRUE(typed.ok()) << typed.error();
  auto moved = c.move_pointer(40, 30);
  EXPECT_TRUE(moved.ok()) << moved.error();
  auto outputs = c.swaymsg({"-t", "get_outputs"});
  ASSERT_TRUE(outputs.ok()) << outputs.error();
  EXPECT_NE(outputs->find("HEADLESS-1"), std::string::npos);
  expect_stops_cleanly(c);
}

TEST(WaylandCompositor, KWinWithTwoOutputsXWaylandAndFakeInput) {
  auto started = WaylandCompositor::start({.kind = CompositorKind::KWin, .outputs = 2, .xwayland = true});
  ASSERT_TRUE(started.ok()) << started.error();
  WaylandCompositor& c = **started;
  EXPECT_EQ(c.socket_path().front(), '/');
  const auto globals = c.globals();
  EXPECT_EQ(count_of(globals, "ext_idle_notifier_v1"), 1);
  EXPECT_EQ(count_of(globals, "org_kde_kwin_idle"), 1);
  EXPECT_EQ(count_of(globals, "wl_output"), 2);
  EXPECT_EQ(c.x_display().front(), ':');
  EXPECT_EQ(run_command({"xhost"}, {{"DISPLAY", c.x_display()}}), 0) << "this process cannot reach XWayland";
  auto window = c.open_window("quorvel-fixture-window");
  EXPECT_TRUE(window.ok()) << window.error();
  auto typed = c.type_text("hello");
  EXPECT_TRUE(typed.ok()) << typed.error();
  auto moved = c.move_pointer(40, 30);
  EXPECT_TRUE(moved.ok()) << moved.error();
  expect_stops_cleanly(c);
}

TEST(WaylandCompositor, AMissingCompositorIsAnError) {
  ScopedEnv path("PATH", std::string("/nonexistent"));
  auto started = WaylandCompositor::start({.kind = CompositorKind::Sway});
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), "sway is not installed (not found in PATH)");
}

}  // namespace
}  // namespace quorvel::test
