#pragma once
#include "commands/command_registry.hpp"

namespace quorvel::commands {

// login, logout, start_device_link, cancel_device_link.
void bind_account_commands(CommandRegistry& registry);

}  // namespace quorvel::commands
