#pragma once
// The few process arguments the app understands.
#include <span>

namespace quorvel::lib {

struct LaunchArgs {
  // Started by the desktop session: begin in the tray, window hidden.
  bool autostart = false;
  // Driven by WebKitWebDriver: the web view accepts an automation session.
  bool automation = false;
  // --automation was given to a build that does not allow it, and ignored.
  bool automation_refused = false;
};

// Whether this build lets --automation open the web view to a driver (the
// CMake option QUORVEL_AUTOMATION): test builds do, release builds do not.
bool automation_built();

LaunchArgs parse_launch_args(std::span<char* const> argv, bool automation_allowed = automation_built());

}  // namespace quorvel::lib
