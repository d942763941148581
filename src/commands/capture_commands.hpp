#pragma once
#include "commands/command_registry.hpp"

namespace quorvel::commands {

// check_screen_permission.
void bind_capture_commands(CommandRegistry& registry);

}  // namespace quorvel::commands
