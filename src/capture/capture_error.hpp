#pragma once
#include <optional>
#include <string>

#include "capture/capture_types.hpp"

namespace quorvel::capture {

// What the session tells us about itself, read from the environment.
struct SessionKind {
  std::optional<std::string> xdg_session_type;  // nullopt when unset or not UTF-8
  bool wayland_display_set = false;              // set at all, even empty
  static SessionKind from_environment();
};

// Turns a capture failure text into the code and sentence the user sees:
// on Wayland the fix is a different session or the portal, elsewhere it is
// a plain "unavailable".
CaptureError classify_capture_failure(const std::string& detail, const SessionKind& session);

}  // namespace quorvel::capture
