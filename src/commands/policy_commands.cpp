#include "commands/policy_commands.hpp"

#include "engine/policy/policy.hpp"

namespace quorvel::commands {

void bind_policy_commands(CommandRegistry& r) {
  r.bind("refresh_policy", [](const std::shared_ptr<engine::Engine>& e, const Args&) -> CommandResult {
    return engine::refresh_policy(e);
  });
  r.bind("acknowledge_policy", [](const std::shared_ptr<engine::Engine>& e, const Args& a) -> CommandResult {
    return engine::acknowledge_policy(e, a.opt_str("policyVersion"));
  });
}

}  // namespace quorvel::commands
