#include "commands/timer_commands.hpp"

#include "engine/breaks/breaks.hpp"
#include "engine/idle/idle.hpp"
#include "engine/tracking/session_note.hpp"
#include "engine/timer/timer.hpp"

namespace quorvel::commands {

void bind_timer_commands(CommandRegistry& r) {
  using EnginePtr = std::shared_ptr<engine::Engine>;
  r.bind("start_timer", [](const EnginePtr& e, const Args& a) -> CommandResult {
    return engine::start_tracking(e, a.str("projectId"), a.opt_str("taskId"));
  });
  r.bind("switch_task", [](const EnginePtr& e, const Args& a) -> CommandResult {
    return engine::switch_task(*e, a.str("projectId"), a.opt_str("taskId"));
  });
  r.bind("stop_timer", [](const EnginePtr& e, const Args&) -> CommandResult { return engine::stop_tracking(*e); });
  r.bind("resolve_idle",
         [](const EnginePtr& e, const Args& a) -> CommandResult { return engine::resolve_idle(*e, a.boolean("keep")); });
  r.bind("take_break", [](const EnginePtr& e, const Args&) -> CommandResult { return engine::take_break(*e); });
  r.bind("resume_break", [](const EnginePtr& e, const Args&) -> CommandResult { return engine::resume_break(e); });
  r.bind("set_note",
         [](const EnginePtr& e, const Args& a) -> CommandResult { return engine::set_note(*e, a.str("body")); });
}

}  // namespace quorvel::commands
