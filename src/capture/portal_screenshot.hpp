#pragma once
// The XDG desktop portal's Screenshot service over the session bus: how a
// Wayland session without an X display lets us read its screen.
#include <chrono>
#include <string>

#include "util/result.hpp"

namespace quorvel::capture {

struct PortalOptions {
  // How long to wait for the portal's answer; the first request may wait for
  // the user to approve it.
  std::chrono::milliseconds timeout{30'000};
};

// Asks for a non-interactive screenshot of the whole desktop and returns the
// URI of the image file the portal wrote. Errors are texts for the user's
// failure message.
Result<std::string, std::string> request_portal_screenshot(const PortalOptions& options);

}  // namespace quorvel::capture
