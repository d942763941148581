#include "host/wayland_toplevel_names.hpp"

#include "host/window_names.hpp"

namespace quorvel::host {

engine::ForegroundWindow toplevel_names(const std::optional<std::string>& app_id,
                                        const std::optional<std::string>& title, bool own) {
  if (own) return {std::string("Quorvel Desktop Tracker"), std::string("Quorvel")};
  // A Wayland title is UTF-8 like _NET_WM_NAME; an app id holds no NUL, so
  // the class rule takes it whole.
  const X11Foreground names = window_names(title, std::nullopt, app_id);
  return {names.title, names.app};
}

}  // namespace quorvel::host
