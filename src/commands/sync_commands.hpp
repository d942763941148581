#pragma once
#include "commands/command_registry.hpp"

namespace quorvel::commands {

// sync_now and resolve_failed.
void bind_sync_commands(CommandRegistry& registry);

}  // namespace quorvel::commands
