#include "sync/upload_loop.hpp"

namespace quorvel::sync {
namespace {

constexpr runtime::Millis kPeriodMs = 30'000;
// Gives a burst of nudges (a stop, then its heartbeat) time to settle into one pass.
constexpr runtime::Millis kNudgeDelayMs = 6'000;

}  // namespace

runtime::JobId start_upload_loop(const std::shared_ptr<engine::Engine>& engine) {
  std::weak_ptr<engine::Engine> weak = engine;
  runtime::Job job;
  job.name = "upload";
  job.first_delay = kPeriodMs;
  job.wake = engine->upload_nudge();
  job.wake_delay = kNudgeDelayMs;
  job.run = [weak](runtime::Millis) -> std::optional<runtime::Millis> {
    auto e = weak.lock();
    if (!e) return std::nullopt;
    sync_pass(e);
    return kPeriodMs;
  };
  return engine->scheduler().add(std::move(job));
}

}  // namespace quorvel::sync
