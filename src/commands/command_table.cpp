// Every command of the page with its arguments, and the features that bind them.
#include "commands/account_commands.hpp"
#include "commands/autostart_commands.hpp"
#include "commands/capture_commands.hpp"
#include "commands/command_registry.hpp"
#include "commands/policy_commands.hpp"
#include "commands/project_commands.hpp"
#include "commands/state_commands.hpp"
#include "commands/sync_commands.hpp"
#include "commands/timer_commands.hpp"
#include "commands/update_commands.hpp"

namespace quorvel::commands {
namespace {

constexpr ArgType S = ArgType::String;
constexpr ArgType OS = ArgType::OptionalString;
constexpr ArgType B = ArgType::Boolean;

void declare_all(CommandRegistry& r) {
  r.declare("get_state", {});
  r.declare("login", {{"apiBase", S}, {"email", S}, {"password", S}});
  r.declare("logout", {});
  r.declare("list_projects", {});
  r.declare("last_selection", {});
  r.declare("check_screen_permission", {});
  r.declare("start_timer", {{"projectId", S}, {"taskId", OS}});
  r.declare("switch_task", {{"projectId", S}, {"taskId", OS}});
  r.declare("stop_timer", {});
  r.declare("resolve_idle", {{"keep", B}});
  r.declare("sync_now", {});
  r.declare("refresh_policy", {});
  // null acknowledges whatever version is current.
  r.declare("acknowledge_policy", {{"policyVersion", OS}});
  r.declare("dismiss_notice", {});
  r.declare("resolve_failed", {{"retry", B}});
  r.declare("start_device_link", {{"apiBase", S}});
  r.declare("cancel_device_link", {});
  r.declare("take_break", {});
  r.declare("resume_break", {});
  r.declare("set_note", {{"body", S}});
  r.declare("create_task", {{"projectId", S}, {"name", S}});
  r.declare("set_autostart", {{"enabled", B}});
  r.declare("install_update", {});
}

}  // namespace

CommandRegistry make_command_registry() {
  CommandRegistry r;
  declare_all(r);
  bind_state_commands(r);
  bind_capture_commands(r);
  bind_autostart_commands(r);
  bind_account_commands(r);
  bind_policy_commands(r);
  bind_project_commands(r);
  bind_timer_commands(r);
  bind_sync_commands(r);
  bind_update_commands(r);
  return r;
}

}  // namespace quorvel::commands
