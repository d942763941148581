#include "engine/tracking/segment.hpp"
#include "engine/tracking/session_note.hpp"
#include "engine/timer/timer.hpp"

namespace quorvel::engine {

TimerResult stop_tracking(Engine& engine) {
  auto s = engine.lock();
  const bool was_on_break = s->breaks.on_break.has_value();
  s->breaks.on_break.reset();
  std::optional<TrackingSession> session = std::exchange(s->tracking, std::nullopt);
  if (session) {
    engine.monitor().set_counting(false);
    const std::int64_t now = floor_div(engine.host().wall_ms(), 1000);
    // A failed close still stops the timer: the row stays open in the store
    // and the next start-up closes it.
    if (auto closed = close_segment(engine, *s, *session, now); !closed) return Err{std::move(closed).error()};
    end_note(engine, *session, now);
    engine.refresh_figures(*s);
    engine.nudge_upload();
    engine.nudge_heartbeat();
    engine.nudge_update();
  } else if (was_on_break) {
    engine.nudge_heartbeat();
    engine.nudge_update();
  }
  return engine.snapshot(*s);
}

}  // namespace quorvel::engine
