#pragma once
#include "commands/command_registry.hpp"

namespace quorvel::commands {

// get_state and dismiss_notice.
void bind_state_commands(CommandRegistry& registry);

}  // namespace quorvel::commands
