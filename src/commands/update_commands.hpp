#pragma once
#include "commands/command_registry.hpp"

namespace quorvel::commands {

// install_update.
void bind_update_commands(CommandRegistry& registry);

}  // namespace quorvel::commands
