#include "engine/screenshots/capture_probe.hpp"

namespace quorvel::engine {

Status<CommandError> probe_screen_capture(const Engine& engine) {
  std::optional<CaptureError> refused;
  const auto job_failure = engine.scheduler().run_blocking([&] {
    auto probe = engine.host().probe_screen_capture();
    if (!probe) refused = std::move(probe).error();
  });
  if (job_failure) return Err{internal_error(*job_failure)};
  if (refused) return Err{CommandError{refused->code, refused->message, std::nullopt}};
  return ok_unit;
}

}  // namespace quorvel::engine
