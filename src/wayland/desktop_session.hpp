#pragma once
// Which kind of desktop session this is, decided once at start-up. On a
// Wayland session XWayland's DISPLAY is never taken for the desktop: it sees
// X11 clients only.
#include <functional>
#include <optional>
#include <string>

namespace quorvel::wayland {

enum class SessionType { X11, Wayland };

struct DesktopSession {
  SessionType type = SessionType::X11;
  std::string wayland_display;  // WAYLAND_DISPLAY: a socket name or an absolute path
  std::string x_display;        // DISPLAY; on Wayland only XWayland's
  std::string current_desktop;  // XDG_CURRENT_DESKTOP, e.g. "sway", "KDE", "GNOME"

  bool is_wayland() const { return type == SessionType::Wayland; }
  // One of the desktops named in XDG_CURRENT_DESKTOP (a colon-separated
  // list), compared without regard to case.
  bool desktop_is(const std::string& name) const;
};

using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// Wayland when WAYLAND_DISPLAY is set and XDG_SESSION_TYPE does not say
// "x11"; X11 otherwise.
DesktopSession detect_desktop_session(const EnvironmentLookup& env);
DesktopSession detect_desktop_session();

// For the log line that says what was chosen.
std::string describe(const DesktopSession& session);

}  // namespace quorvel::wayland
