#include "commands/update_commands.hpp"

#include "update/update_request.hpp"

namespace quorvel::commands {

void bind_update_commands(CommandRegistry& r) {
  r.bind("install_update", [](const std::shared_ptr<engine::Engine>& e, const Args&) -> CommandResult {
    return update::request_update(e);
  });
}

}  // namespace quorvel::commands
