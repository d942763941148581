#include <chrono>

#include "engine/screenshots/capture_probe.hpp"
#include "engine/policy/policy.hpp"
#include "engine/tracking/segment.hpp"
#include "engine/tracking/session_policy.hpp"
#include "engine/timer/start_check.hpp"
#include "engine/timer/start_checks.hpp"
#include "engine/screenshots/storage_guard.hpp"
#include "engine/timer/timer.hpp"
#include "util/log.hpp"

namespace quorvel::engine {
namespace {

constexpr std::chrono::milliseconds kPolicyRefreshLimit{5000};

// The start goes ahead on the cached policy when the server cannot say.
void refresh_policy_for_start(const std::shared_ptr<Engine>& engine) {
  const auto began = std::chrono::steady_clock::now();
  auto fetched = fetch_policy(engine, kPolicyRefreshLimit);
  if (fetched) return;
  if (std::chrono::steady_clock::now() - began >= kPolicyRefreshLimit) {
    log::info(log::engine(), "policy fetch timed out; starting with the cached policy");
  } else {
    log::info(log::engine(), "starting with the cached policy: {}", fetched.error().message);
  }
}

CommandError idle_pending() {
  return {"IDLE_PENDING", "Answer the idle question first: keep or discard the idle time.", {}};
}

TimerResult open_first_segment(Engine& engine, const std::string& project_id,
                               const std::optional<std::string>& task_id) {
  auto s = engine.lock();
  // Another start got there first while this one waited for the server.
  if (s->tracking) return engine.snapshot(*s);
  if (s->idle) return Err{idle_pending()};
  const std::int64_t now = floor_div(engine.host().wall_ms(), 1000);
  // Activity and idle count from the start, not from before it.
  engine.monitor().reset_slot(now);
  engine.monitor().set_last_input_at(now);
  s->notice.reset();
  s->breaks.on_break.reset();
  auto session = open_segment(engine, *s, {project_id, task_id, now, now, session_policy(s->policy, nullptr)});
  if (!session) return Err{std::move(session).error()};
  s->tracking = std::move(session).value();
  run_storage_guard(engine, *s);
  engine.nudge_heartbeat();
  return engine.snapshot(*s);
}

}  // namespace

TimerResult start_tracking(const std::shared_ptr<Engine>& engine, const std::string& project_id,
                           const std::optional<std::string>& task_id) {
  {
    auto s = engine->lock();
    if (!s->session) return Err{not_signed_in()};
    if (s->tracking) {
      s.unlock();
      return switch_task(*engine, project_id, task_id);
    }
  }
  refresh_policy_for_start(engine);
  bool takes_screenshots = true;
  {
    auto s = engine->lock();
    const std::int64_t now = floor_div(engine->host().wall_ms(), 1000);
    if (auto refused = start_refusal(*s, task_id, now)) return Err{std::move(*refused)};
    takes_screenshots = s->policy.policy.screenshots_per_slot > 0;
  }
  if (auto checked = ask_start_check(engine, project_id); !checked) return Err{std::move(checked).error()};
  // A policy that takes no screenshots records time on a desktop that cannot capture.
  if (takes_screenshots) {
    if (auto probed = probe_screen_capture(*engine); !probed) return Err{std::move(probed).error()};
  }
  return open_first_segment(*engine, project_id, task_id);
}

}  // namespace quorvel::engine
