#include "commands/autostart_commands.hpp"

#include "db/local_store.hpp"
#include "engine/engine.hpp"

namespace quorvel::commands {

void bind_autostart_commands(CommandRegistry& r) {
  r.bind("set_autostart", [](const std::shared_ptr<engine::Engine>& e, const Args& a) -> CommandResult {
    if (auto set = e->host().set_autostart(a.boolean("enabled")); !set) {
      return Err{CommandError{"AUTOSTART_FAILED", set.error(), {}}};
    }
    // Remembered so that a first sign-in never re-enables what the user chose.
    (void)e->store().kv_set("autostart_initialised", "1");
    auto s = e->lock();
    return e->snapshot(*s);
  });
}

}  // namespace quorvel::commands
