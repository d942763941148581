#include "commands/sync_commands.hpp"

#include "sync/sync_operations.hpp"

namespace quorvel::commands {

void bind_sync_commands(CommandRegistry& r) {
  r.bind("sync_now", [](const std::shared_ptr<engine::Engine>& e, const Args&) -> CommandResult {
    return sync::sync_now(e);
  });
  r.bind("resolve_failed", [](const std::shared_ptr<engine::Engine>& e, const Args& a) -> CommandResult {
    return sync::resolve_failed(e, a.boolean("retry"));
  });
}

}  // namespace quorvel::commands
