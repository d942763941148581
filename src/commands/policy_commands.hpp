#pragma once
#include "commands/command_registry.hpp"

namespace quorvel::commands {

// refresh_policy, acknowledge_policy.
void bind_policy_commands(CommandRegistry& registry);

}  // namespace quorvel::commands
