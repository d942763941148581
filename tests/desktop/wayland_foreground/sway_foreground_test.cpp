// The window in front on headless sway (zwlr_foreign_toplevel_manager_v1),
// read in this process as the agent reads it: native windows, focus and
// title changes, closed windows, XWayland, our own window and a compositor
// that goes away.
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foreground_wait.hpp"
#include "host/wayland_foreground.hpp"
#include "host/x11_foreground.hpp"
#include "session_programs.hpp"
#include "support/wayland_compositor.hpp"
#include "util/log.hpp"

namespace quorvel::test {
namespace {

class SwayForegroundTest : public ::testing::Test {
 protected:
  void start(bool xwayland = false) {
    auto started = WaylandCompositor::start({.kind = CompositorKind::Sway, .xwayland = xwayland});
    ASSERT_TRUE(started) << "headless sway must run for these tests: " << started.error();
    sway = std::move(*started);
    wayland::DesktopSession session{wayland::SessionType::Wayland, sway->socket_path(), sway->x_display(), "sway"};
    auto connected = host::WaylandForeground::connect(session);
    ASSERT_TRUE(connected) << connected.error();
    foreground = std::move(*connected);
    EXPECT_EQ(foreground->interface_name(), "zwlr_foreign_toplevel_manager_v1");
  }
  void SetUp() override { log::init(); }

  engine::ForegroundWindow wait(const std::function<bool(const engine::ForegroundWindow&)>& wanted) {
    return wait_for_front([this] { return foreground->current(); }, wanted);
  }
  std::unique_ptr<ChildProcess> foot(const std::string& title) {
    auto window = sway->open_window(title);
    EXPECT_TRUE(window) << window.error();
    return window ? std::move(*window) : nullptr;
  }
  void swaymsg(const std::string& command) {
    auto done = sway->swaymsg({command});
    ASSERT_TRUE(done) << command << ": " << done.error();
  }

  std::unique_ptr<WaylandCompositor> sway;
  std::unique_ptr<host::WaylandForeground> foreground;
};

TEST_F(SwayForegroundTest, FollowsFocusTitlesAndClosedWindows) {
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_TRUE(nothing_in_front(foreground->current())) << describe(foreground->current());

  auto a = foot("A");
  auto b = foot("B");
  ASSERT_TRUE(a && b);
  // sway focuses a new window.
  auto front = wait(titled("B"));
  EXPECT_EQ(front.title, "B");
  EXPECT_EQ(front.app, "foot");

  swaymsg("[title=\"^A$\"] focus");
  EXPECT_EQ(wait(titled("A")).title, "A");
  swaymsg("[title=\"^B$\"] focus");
  EXPECT_EQ(wait(titled("B")).title, "B");

  const std::string title_file = sway->runtime_dir() + "/title-c";
  auto c = open_gtk_window(*sway, "org.example.Retitled", "C", title_file);
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(wait(titled("C")).app, "org.example.Retitled");
  {
    std::ofstream(title_file) << "C, renamed";
  }
  EXPECT_EQ(wait(titled("C, renamed")).title, "C, renamed");

  // Closing the window in front hands the focus back; closing the last
  // leaves nothing in front.
  swaymsg("[title=\"^C, renamed$\"] kill");
  front = wait([](const engine::ForegroundWindow& w) { return w.title && *w.title != "C, renamed"; });
  EXPECT_TRUE(front.title == "A" || front.title == "B") << describe(front);
  swaymsg("[title=\"^A$\"] kill");
  swaymsg("[title=\"^B$\"] kill");
  front = wait(nothing_in_front);
  EXPECT_TRUE(nothing_in_front(front)) << describe(front);
}

TEST_F(SwayForegroundTest, NamesWindowsByTheX11PathsRules) {
  ASSERT_NO_FATAL_FAILURE(start());
  struct Case {
    const char* name;
    std::string app_id, title;
    std::optional<std::string> app, shown_title;
  };
  const std::string long_title(2000, 'x');
  const Case cases[] = {
      {"white space trimmed", "  org.example.Padded ", "   padded title   ", "org.example.Padded", "padded title"},
      {"a title cut at 1024 characters", "org.example.Long", long_title, "org.example.Long",
       std::string(1024, 'x')},
      {"our own window reads as Quorvel", "com.pembra.quorvel", "Anything", "Quorvel", "Quorvel Desktop Tracker"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto window = open_gtk_window(*sway, c.app_id, c.title);
    ASSERT_TRUE(window) << window.error();
    const auto front = wait([&](const engine::ForegroundWindow& w) { return w.title == c.shown_title; });
    EXPECT_EQ(front.title, c.shown_title);
    EXPECT_EQ(front.app, c.app);
    window.value().reset();
    EXPECT_TRUE(nothing_in_front(wait(nothing_in_front)));
  }
}

// An XWayland window's app id is its X11 class: the same application as the
// X11 path reads from XWayland itself.
TEST_F(SwayForegroundTest, XWaylandWindowsNameTheSameApplicationAsOnX11) {
  ASSERT_NO_FATAL_FAILURE(start(/*xwayland=*/true));
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    std::string title;
    std::string app;
  };
  const Case cases[] = {
      {"xmessage: instance hello, class Xmessage", {"xmessage", "-name", "hello", "hi"}, "hello", "Xmessage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto window = sway->spawn(c.argv);
    ASSERT_NE(window, nullptr);
    const auto front = wait(titled(c.title));
    EXPECT_EQ(front.app, c.app) << describe(front);
    const host::X11Foreground x11 = host::read_x11_foreground(sway->x_display().c_str(), 0);
    EXPECT_EQ(x11.app, front.app);
    EXPECT_EQ(x11.title, front.title);
  }
  // A GTK window on X11: WM_CLASS is its program name with a capital.
  auto gtk = open_gtk_window(*sway, "probe-on-x", "On X11", "", "x11");
  ASSERT_TRUE(gtk) << gtk.error();
  const auto front = wait(titled("On X11"));
  EXPECT_EQ(front.app, "Probe-on-x") << describe(front);
  EXPECT_EQ(host::read_x11_foreground(sway->x_display().c_str(), 0).app, front.app);
}

TEST_F(SwayForegroundTest, ACompositorThatGoesAwayLeavesNothingInFrontAndIsLoggedOnce) {
  std::ostringstream logged;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(logged);
  log::host().sinks().push_back(sink);
  ASSERT_NO_FATAL_FAILURE(start());
  auto a = foot("A");
  ASSERT_TRUE(a);
  EXPECT_EQ(wait(titled("A")).title, "A");

  sway->stop();
  const auto front = wait(nothing_in_front);
  EXPECT_TRUE(nothing_in_front(front)) << describe(front);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(nothing_in_front(foreground->current()));
  foreground.reset();
  log::host().sinks().pop_back();
  const std::string text = logged.str();
  const std::string said = "the Wayland compositor went away";
  const auto first = text.find(said);
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find(said, first + 1), std::string::npos) << text;
}

TEST(WaylandForegroundConnect, ErrorsSayWhatIsMissing) {
  struct Case {
    const char* name;
    std::string display;
    std::string says;
  };
  const Case cases[] = {
      {"no display named", "", "names no Wayland display"},
      {"no compositor at the socket", "/nonexistent/wayland-9", "cannot connect to the Wayland display"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto connected = host::WaylandForeground::connect({wayland::SessionType::Wayland, c.display, "", ""});
    ASSERT_FALSE(connected);
    EXPECT_NE(connected.error().find(c.says), std::string::npos) << connected.error();
  }
}

}  // namespace
}  // namespace quorvel::test
