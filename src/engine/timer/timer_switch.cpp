#include "engine/tracking/segment.hpp"
#include "engine/tracking/session_note.hpp"
#include "engine/tracking/session_policy.hpp"
#include "engine/timer/start_checks.hpp"
#include "engine/timer/timer.hpp"

namespace quorvel::engine {

TimerResult switch_task(Engine& engine, const std::string& project_id, const std::optional<std::string>& task_id) {
  auto s = engine.lock();
  if (!s->tracking) return Err{CommandError{"NOT_TRACKING", "The timer is not running.", {}}};
  const TrackingSession& current = *s->tracking;
  if (current.project_id == project_id && current.task_id == task_id) return engine.snapshot(*s);
  if (!task_id && s->policy.policy.require_task) return Err{task_required_error()};

  const std::int64_t now = floor_div(engine.host().wall_ms(), 1000);
  TrackingSession old = std::move(*s->tracking);
  s->tracking.reset();
  if (auto closed = close_segment(engine, *s, old, now); !closed) {
    s->tracking = std::move(old);
    return Err{std::move(closed).error()};
  }
  end_note(engine, old, now);
  // A switch starts a new run for notes: the note stays with the old one and
  // the next covers only the new task. The session's start stays, so an idle
  // period may still span the switch.
  auto next = open_segment(engine, *s,
                           {project_id, task_id, now, old.started_at, session_policy(s->policy, &old.applied)});
  if (!next) return Err{std::move(next).error()};
  next->run_started_at = now;
  s->tracking = std::move(next).value();
  engine.refresh_figures(*s);
  engine.nudge_heartbeat();
  return engine.snapshot(*s);
}

}  // namespace quorvel::engine
