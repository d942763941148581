// The desktop host on a real headless GNOME Shell: whether the window in
// front can be known, as the snapshot's windowTracking shows it.
#include <gtest/gtest.h>

#include "engine/snapshot_sections.hpp"
#include "gnome_session_fixture.hpp"
#include "host/desktop_host.hpp"
#include "host/gnome_foreground.hpp"
#include "support/scoped_env.hpp"

namespace quorvel::test {
namespace {

wayland::DesktopSession gnome_session(const GnomeShellSession& shell) {
  return {.type = wayland::SessionType::Wayland,
          .wayland_display = shell.wayland_socket(),
          .x_display = "",
          .current_desktop = "GNOME"};
}

TEST(GnomeDesktopHostTest, WindowTrackingSaysWhetherTheExtensionIsThere) {
  struct Case {
    const char* what;
    bool extension;
  };
  for (const Case c : {Case{"without the extension", false}, Case{"with the extension", true}}) {
    SCOPED_TRACE(c.what);
    GnomeShellOptions options;
    if (c.extension) {
      options.extensions = {quorvel_extension_dir()};
      options.bus_names = {host::kShellExtensionBusName};
    }
    auto shell = start_shell(options);
    ASSERT_NE(shell, nullptr);
    // The host asks the session bus of the environment, as the app does.
    ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", shell->bus_address());
    host::DesktopHost host(nullptr, gnome_session(*shell));
    const Json section = engine::window_tracking_section(host.foreground_unavailable());
    if (c.extension) {
      EXPECT_EQ(section, (Json{{"available", true}, {"error", nullptr}}));
      continue;
    }
    EXPECT_EQ(section["available"], false);
    const std::string text = section["error"].is_string() ? section["error"].get<std::string>() : "";
    for (const char* part : {"extension is missing or disabled", "\"Extensions\"", "turn on Quorvel", "log out"}) {
      EXPECT_NE(text.find(part), std::string::npos) << part << " in: " << text;
    }
    // And nothing is in front rather than a guess.
    const engine::ForegroundWindow front = host.foreground_window();
    EXPECT_FALSE(front.app.has_value());
    EXPECT_FALSE(front.title.has_value());
  }
}

}  // namespace
}  // namespace quorvel::test
