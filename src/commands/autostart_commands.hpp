#pragma once
#include "commands/command_registry.hpp"

namespace quorvel::commands {

// set_autostart.
void bind_autostart_commands(CommandRegistry& registry);

}  // namespace quorvel::commands
