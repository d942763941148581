#include "commands/project_commands.hpp"

#include "engine/projects/projects.hpp"

namespace quorvel::commands {

void bind_project_commands(CommandRegistry& r) {
  r.bind("list_projects", [](const std::shared_ptr<engine::Engine>& e, const Args&) -> CommandResult {
    return engine::list_projects(e);
  });
  r.bind("create_task", [](const std::shared_ptr<engine::Engine>& e, const Args& a) -> CommandResult {
    return engine::create_task(e, a.str("projectId"), a.str("name"));
  });
  r.bind("last_selection", [](const std::shared_ptr<engine::Engine>& e, const Args&) -> CommandResult {
    return engine::last_selection(*e);
  });
}

}  // namespace quorvel::commands
