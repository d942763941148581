#include <algorithm>

#include "db/local_store.hpp"
#include "db/retention.hpp"
#include "db/screenshot_files.hpp"
#include "engine/idle/idle.hpp"
#include "engine/idle/idle_discard.hpp"
#include "engine/tracking/segment.hpp"

namespace quorvel::engine {
namespace {

// Closed, unsent rows overlapping the idle period gain the overlap, in whole
// seconds and never beyond their length.
constexpr const char* kKeepOverlap =
    "UPDATE local_intervals\n"
    "  SET kept_idle_seconds = MIN(total_seconds,\n"
    "    kept_idle_seconds + MAX(0, (MIN(ended_at, ?2) - MAX(started_at, ?1)) / 1000))\n"
    "  WHERE synced = 0 AND is_open = 0 AND ended_at > ?1 AND started_at < ?2";

Status<CommandError> keep(Engine& engine, EngineState& s, const IdleState& idle, std::int64_t now) {
  if (s.tracking) {
    TrackingSession& t = *s.tracking;
    t.kept_idle_seconds += std::max<std::int64_t>(0, now - std::max(t.segment_start, idle.idle_since));
  }
  auto kept = engine.store().with_lock([&](db::Connection& conn) -> db::StoreResult<Unit> {
    if (auto r = conn.execute(kKeepOverlap, idle.idle_since * 1000, now * 1000); !r) return Err{std::move(r).error()};
    if (auto r = db::release_all_holds(conn); !r) return Err{std::move(r).error()};
    return ok_unit;
  });
  if (!kept) return Err{local_db_error(kept.error().message)};
  return ok_unit;
}

Status<CommandError> discard(Engine& engine, EngineState& s, const IdleState& idle, std::int64_t now) {
  if (s.tracking) {
    TrackingSession session = std::move(*s.tracking);
    s.tracking.reset();
    const std::int64_t close_at = std::max(idle.idle_since, session.segment_start);
    auto next = close_and_reopen(engine, s, session, close_at, now);
    engine.monitor().reset_slot(now);
    if (!next) {
      // The timer stays stopped; nothing counts input for it any more.
      engine.monitor().set_counting(false);
      return Err{std::move(next).error()};
    }
    s.tracking = std::move(next).value();
  }
  auto files = engine.store().with_lock(
      [&](db::Connection& conn) { return discard_idle(conn, idle.idle_since * 1000); });
  if (!files) return Err{local_db_error(files.error().message)};
  db::remove_screenshot_files(engine.screenshots_dir(), *files);
  return ok_unit;
}

}  // namespace

Result<Json, CommandError> resolve_idle(Engine& engine, bool keep_idle) {
  auto s = engine.lock();
  if (!s->idle) return engine.snapshot(*s);
  const IdleState idle = *s->idle;
  const std::int64_t now = floor_div(engine.host().wall_ms(), 1000);
  engine.monitor().set_last_input_at(now);

  // The question stays open while the answer is written, so the segment a
  // discard closes is held like the rest of the idle period and loses its
  // screenshots with it; answered afterwards, whatever happened.
  auto done = keep_idle ? keep(engine, *s, idle, now) : discard(engine, *s, idle, now);
  s->idle.reset();
  if (!done) return Err{std::move(done).error()};
  s->hold_pending = false;
  engine.refresh_figures(*s);
  engine.nudge_upload();
  return engine.snapshot(*s);
}

}  // namespace quorvel::engine
