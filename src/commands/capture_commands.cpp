#include "commands/capture_commands.hpp"

#include "engine/screenshots/capture_probe.hpp"

namespace quorvel::commands {

void bind_capture_commands(CommandRegistry& r) {
  r.bind("check_screen_permission", [](const std::shared_ptr<engine::Engine>& e, const Args&) -> CommandResult {
    if (auto probed = engine::probe_screen_capture(*e); !probed) return Err{std::move(probed).error()};
    return Json(nullptr);
  });
}

}  // namespace quorvel::commands
