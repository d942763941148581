#include "wayland/desktop_session.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

namespace quorvel::wayland {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string value_or_empty(const EnvironmentLookup& env, const char* name) {
  auto v = env(name);
  return v ? *v : std::string();
}

}  // namespace

bool DesktopSession::desktop_is(const std::string& name) const {
  const std::string wanted = lower(name);
  std::string_view rest = current_desktop;
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    if (lower(rest.substr(0, colon)) == wanted) return true;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return false;
}

DesktopSession detect_desktop_session(const EnvironmentLookup& env) {
  DesktopSession s;
  s.wayland_display = value_or_empty(env, "WAYLAND_DISPLAY");
  s.x_display = value_or_empty(env, "DISPLAY");
  s.current_desktop = value_or_empty(env, "XDG_CURRENT_DESKTOP");
  const std::string declared = lower(value_or_empty(env, "XDG_SESSION_TYPE"));
  s.type = (!s.wayland_display.empty() && declared != "x11") ? SessionType::Wayland : SessionType::X11;
  return s;
}

DesktopSession detect_desktop_session() {
  return detect_desktop_session([](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    return std::string(v);
  });
}

std::string describe(const DesktopSession& s) {
  const std::string desktop = s.current_desktop.empty() ? "an unnamed desktop" : s.current_desktop;
  if (s.is_wayland()) {
    return "a Wayland session (" + desktop + ", display " + s.wayland_display + ")" +
           (s.x_display.empty() ? "" : "; XWayland's " + s.x_display + " is not used for the desktop");
  }
  return "an X11 session (" + desktop + ", display " + (s.x_display.empty() ? "none" : s.x_display) + ")";
}

}  // namespace quorvel::wayland
