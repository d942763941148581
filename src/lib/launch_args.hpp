#pragma once
// The few process arguments the app understands.
#include <span>

namespace quorvel::lib {

struct LaunchArgs {
  // Started by the desktop session: begin in the tray, window hidden.
  bool autostart = false;
  // Driven by WebKitWebDriver: the web view accepts an automation session.
  bool automation = false;
};

LaunchArgs parse_launch_args(std::span<char* const> argv);

}  // namespace quorvel::lib
