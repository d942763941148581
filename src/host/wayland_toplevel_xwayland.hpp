#pragma once
// KWin names an XWayland window by its X11 class lower-cased, where the X11
// path keeps WM_CLASS as it is; the class is read back from XWayland so both
// paths give the same application.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/host.hpp"

namespace quorvel::host {

// The X11 path's answer for XWayland's active window, when it is the window
// KWin reports active (its class lower-cased is KWin's app id, or the titles
// agree); nullopt otherwise, or without an X display.
std::optional<engine::ForegroundWindow> xwayland_window(const std::string& x_display, std::uint32_t own_pid,
                                                        const std::optional<std::string>& kwin_app_id,
                                                        const std::optional<std::string>& kwin_title);

}  // namespace quorvel::host
