#include "engine/breaks/breaks.hpp"

#include "engine/tracking/segment.hpp"
#include "engine/tracking/session_note.hpp"
#include "engine/timer/timer.hpp"

namespace quorvel::engine {

Result<Json, CommandError> take_break(Engine& engine) {
  auto s = engine.lock();
  if (s->idle) return Err{CommandError{"IDLE_PENDING", "Answer the idle question first: keep or discard the idle time.", {}}};
  if (!s->tracking) return Err{CommandError{"NOT_TRACKING", "The timer is not running.", {}}};
  const std::int64_t now = floor_div(engine.host().wall_ms(), 1000);
  engine.monitor().set_counting(false);
  TrackingSession session = std::move(*s->tracking);
  s->tracking.reset();
  if (auto closed = close_segment(engine, *s, session, now); !closed) {
    engine.monitor().set_counting(session.applied.policy.record_activity);
    s->tracking = std::move(session);
    return Err{std::move(closed).error()};
  }
  end_note(engine, session, now);
  s->breaks.on_break = BreakRecord{now, session.project_id, session.task_id};
  engine.refresh_figures(*s);
  engine.nudge_upload();
  engine.nudge_heartbeat();
  return engine.snapshot(*s);
}

Result<Json, CommandError> resume_break(const std::shared_ptr<Engine>& engine) {
  std::optional<BreakRecord> on_break;
  {
    auto s = engine->lock();
    on_break = s->breaks.on_break;
  }
  if (!on_break) return Err{CommandError{"NOT_ON_BREAK", "You are not on a break.", {}}};
  return start_tracking(engine, on_break->project_id, on_break->task_id);
}

}  // namespace quorvel::engine
