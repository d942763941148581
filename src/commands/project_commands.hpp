#pragma once
#include "commands/command_registry.hpp"

namespace quorvel::commands {

// list_projects, create_task, last_selection.
void bind_project_commands(CommandRegistry& registry);

}  // namespace quorvel::commands
