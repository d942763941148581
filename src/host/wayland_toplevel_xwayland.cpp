#include "host/wayland_toplevel_xwayland.hpp"

#include "apps/lower_case.hpp"
#include "host/x11_foreground.hpp"

namespace quorvel::host {

std::optional<engine::ForegroundWindow> xwayland_window(const std::string& x_display, std::uint32_t own_pid,
                                                        const std::optional<std::string>& kwin_app_id,
                                                        const std::optional<std::string>& kwin_title) {
  if (x_display.empty()) return std::nullopt;
  const X11Foreground x = read_x11_foreground(x_display.c_str(), own_pid);
  if (!x.app) return std::nullopt;
  const bool same_class = kwin_app_id && apps::lower_case(*x.app) == apps::lower_case(*kwin_app_id);
  const bool same_title = x.title && x.title == kwin_title;
  if (!same_class && !same_title) return std::nullopt;
  return engine::ForegroundWindow{x.title, x.app};
}

}  // namespace quorvel::host
