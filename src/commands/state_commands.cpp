#include "commands/state_commands.hpp"

#include "engine/engine.hpp"

namespace quorvel::commands {

void bind_state_commands(CommandRegistry& r) {
  r.bind("get_state", [](const std::shared_ptr<engine::Engine>& e, const Args&) -> CommandResult {
    auto state = e->lock();
    return e->snapshot(*state);
  });
  r.bind("dismiss_notice", [](const std::shared_ptr<engine::Engine>& e, const Args&) -> CommandResult {
    auto state = e->lock();
    state->notice.reset();
    return e->snapshot(*state);
  });
}

}  // namespace quorvel::commands
