#pragma once
#include "commands/command_registry.hpp"

namespace quorvel::commands {

// start_timer, switch_task, stop_timer, resolve_idle, take_break,
// resume_break, set_note.
void bind_timer_commands(CommandRegistry& registry);

}  // namespace quorvel::commands
