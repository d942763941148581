#pragma once
// What the user reads when capture fails on a Wayland session: which way we
// tried, and what can be done about it on this desktop.
#include <string>

#include "capture/capture_types.hpp"
#include "wayland/desktop_session.hpp"

namespace quorvel::capture {

enum class WaylandCapturePath {
  Screencopy,  // zwlr_screencopy_manager_v1, offered by the compositor
  Portal,      // the XDG desktop portal's Screenshot, when screencopy is not offered
};

// "screen capture through zwlr_screencopy_manager_v1" and the like.
std::string describe_capture_path(WaylandCapturePath path);

// Screencopy is offered, so a failure there is SCREEN_CAPTURE_BLOCKED; the
// portal is the last way left, so its failure is WAYLAND_RESTRICTED, with
// the remedies of the session's desktop.
CaptureError classify_wayland_capture_failure(WaylandCapturePath path, const std::string& detail,
                                              const wayland::DesktopSession& session);

}  // namespace quorvel::capture
