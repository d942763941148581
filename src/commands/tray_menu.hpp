#pragma once
// What the tray shows and what its "toggle" item does, from the same
// snapshot and the same commands as the page, so the simulator and the tests
// check both without a desktop.
#include <cstdint>
#include <memory>
#include <string>

#include "commands/command_registry.hpp"
#include "util/json.hpp"

namespace quorvel::commands {

struct TrayMenu {
  std::string status;        // the "status" line
  std::string toggle_label;  // "Start timer", "Stop timer" or "Resume"
  bool toggle_enabled = false;
  std::string tooltip;
  bool operator==(const TrayMenu&) const = default;
};

// Hours unpadded and never wrapped at 24, then two-digit minutes and seconds.
std::string elapsed_hms(std::int64_t seconds);

TrayMenu tray_menu(const Json& snapshot);

// Stops the timer, resumes the break or starts on the last selection, through
// the registry's commands. A failure is logged, and the answer is then true:
// the window should be shown so the user sees why.
bool toggle_from_tray(const CommandRegistry& registry, const std::shared_ptr<engine::Engine>& engine);

}  // namespace quorvel::commands
