#include "commands/capture_commands.hpp"

#include "engine/engine.hpp"

namespace quorvel::commands {

void bind_capture_commands(CommandRegistry& r) {
  r.bind("check_screen_permission", [](const std::shared_ptr<engine::Engine>& e, const Args&) -> CommandResult {
    // A capture takes long and uses the CPU: never on a command's own task,
    // and never under the engine lock.
    std::optional<engine::CaptureError> refused;
    const auto job_failure = e->scheduler().run_blocking([&] {
      auto probe = e->host().probe_screen_capture();
      if (!probe) refused = std::move(probe).error();
    });
    if (job_failure) return Err{engine::internal_error(*job_failure)};
    if (refused) return Err{CommandError{refused->code, refused->message, std::nullopt}};
    return Json(nullptr);
  });
}

}  // namespace quorvel::commands
