#include "commands/account_commands.hpp"

#include "engine/sign_in/device_link.hpp"
#include "engine/sign_in/sign_in.hpp"

namespace quorvel::commands {

void bind_account_commands(CommandRegistry& r) {
  r.bind("login", [](const std::shared_ptr<engine::Engine>& e, const Args& a) -> CommandResult {
    return engine::login(e, a.str("apiBase"), a.str("email"), a.str("password"));
  });
  r.bind("logout", [](const std::shared_ptr<engine::Engine>& e, const Args&) -> CommandResult {
    return engine::logout(e);
  });
  r.bind("start_device_link", [](const std::shared_ptr<engine::Engine>& e, const Args& a) -> CommandResult {
    return engine::start_device_link(e, a.str("apiBase"));
  });
  r.bind("cancel_device_link", [](const std::shared_ptr<engine::Engine>& e, const Args&) -> CommandResult {
    return engine::cancel_device_link(e);
  });
}

}  // namespace quorvel::commands
