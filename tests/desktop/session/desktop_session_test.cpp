// Which session this is, and that a Wayland session with XWayland running is
// sensed through the compositor: XWayland's RECORD, root window and active
// window see X11 programs only.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "activity/activity_monitor.hpp"
#include "host/activity_source.hpp"
#include "host/desktop_host.hpp"
#include "support/wayland_compositor.hpp"
#include "wayland/desktop_session.hpp"

namespace quorvel::test {
namespace {

using wayland::SessionType;

wayland::DesktopSession session_of(const std::map<std::string, std::string>& env) {
  return wayland::detect_desktop_session([&](const char* name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  });
}

TEST(DesktopSessionTest, TheEnvironmentDecidesOnce) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    SessionType type;
  };
  const Case cases[] = {
      {"X11 alone", {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}}, SessionType::X11},
      {"no session type, X display only", {{"DISPLAY", ":0"}}, SessionType::X11},
      {"Wayland with XWayland", {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_SESSION_TYPE", "wayland"}},
       SessionType::Wayland},
      {"Wayland without a session type", {{"WAYLAND_DISPLAY", "wayland-0"}}, SessionType::Wayland},
      {"an X11 session that inherited WAYLAND_DISPLAY",
       {{"DISPLAY", ":1"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_SESSION_TYPE", "X11"}}, SessionType::X11},
      {"an empty WAYLAND_DISPLAY", {{"WAYLAND_DISPLAY", ""}, {"XDG_SESSION_TYPE", "wayland"}}, SessionType::X11},
  };
  for (const Case& c : cases) EXPECT_EQ(session_of(c.env).type, c.type) << c.what;

  const auto gnome = session_of({{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}});
  EXPECT_TRUE(gnome.desktop_is("gnome"));
  EXPECT_FALSE(gnome.desktop_is("KDE"));
  EXPECT_NE(wayland::describe(gnome).find("Wayland"), std::string::npos);
}

class SwayWithXWaylandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = WaylandCompositor::start({.kind = CompositorKind::Sway, .outputs = 2, .xwayland = true});
    ASSERT_TRUE(started.ok()) << started.error();
    sway = std::move(started).value();
    ASSERT_FALSE(sway->x_display().empty());
    session = session_of({{"WAYLAND_DISPLAY", sway->socket_path()},
                          {"DISPLAY", sway->x_display()},
                          {"XDG_SESSION_TYPE", "wayland"},
                          {"XDG_CURRENT_DESKTOP", "sway"}});
    ASSERT_TRUE(session.is_wayland());
  }

  std::unique_ptr<WaylandCompositor> sway;
  wayland::DesktopSession session;
};

TEST_F(SwayWithXWaylandTest, InputWindowsAndScreensComeFromTheCompositor) {
  auto monitor = std::make_shared<activity::ActivityMonitor>(0);
  host::start_activity_source(session, monitor);
  const auto status = monitor->status();
  EXPECT_FALSE(monitor->source_failed()) << status.error.value_or("");
  EXPECT_EQ(status.source, "org_kde_kwin_idle");
  EXPECT_FALSE(status.counts_measured);

  host::DesktopHost host(nullptr, session);
  auto window = sway->open_window("native notes");
  ASSERT_TRUE(window.ok()) << window.error();
  // The window list arrives on the host's own thread.
  std::optional<std::string> title;
  for (int i = 0; i < 50 && title != "native notes"; ++i) {
    title = host.foreground_window().title;
    if (title != "native notes") std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(title, "native notes");

  auto probed = host.probe_screen_capture();
  EXPECT_TRUE(probed.ok()) << probed.error().message;
  auto shots = host.capture_screens(false);
  ASSERT_TRUE(shots.ok()) << shots.error().text;
  // One image per output, none of them XWayland's black root.
  EXPECT_EQ(shots->shots.size(), 2u);
}

}  // namespace
}  // namespace quorvel::test
