// Step 2 and step 4 of the tick: the clocks, and what a suspend or a moved
// wall clock does to the open segment.
#include "db/local_store.hpp"
#include "engine/tracking/segment.hpp"
#include "engine/tick/tick_steps.hpp"
#include "util/log.hpp"

namespace quorvel::engine {

TickClock read_tick_clock(const Engine& engine, EngineState& s) {
  TickClock c;
  c.now_ms = engine.host().wall_ms();
  c.now = floor_div(c.now_ms, 1000);
  const std::int64_t mono_ms = engine.host().monotonic_ms();
  c.last_wall = s.tick.last_wall_s;
  c.wall_elapsed = c.now - s.tick.last_wall_s;
  c.monotonic_elapsed = floor_div(mono_ms - s.tick.last_monotonic_ms + 500, 1000);
  s.tick.last_wall_s = c.now;
  s.tick.last_monotonic_ms = mono_ms;
  ++s.tick.counter;
  return c;
}

namespace {

// Moves the segment just closed before a backward jump to where the new
// clock puts it, ending where the next segment starts, so that it is neither
// in the future nor overlapped once the new clock gets there. Left where it
// was when the move would take it across a slot boundary or onto other rows.
db::StoreResult<Unit> move_closed_segment(db::Connection& conn, const std::string& interval_id,
                                          std::int64_t drift_ms) {
  auto row = conn.query_row("SELECT started_at, ended_at, employee_id FROM local_intervals "
                            "WHERE interval_id = ?1 AND synced = 0 AND is_open = 0",
                            interval_id);
  if (!row) return Err{std::move(row).error()};
  if (!*row) return ok_unit;  // empty, and deleted by the close
  const std::int64_t start_ms = (*row)->int64_at(0) + drift_ms;
  const std::int64_t end_ms = (*row)->int64_at(1) + drift_ms;
  if (util::slot_index(floor_div(start_ms, 1000)) != util::slot_index(floor_div(end_ms - 1, 1000))) return ok_unit;
  auto others = conn.query_row(
      "SELECT COUNT(*) FROM local_intervals WHERE employee_id = ?1 AND interval_id <> ?2 "
      "AND started_at < ?4 AND ended_at > ?3",
      *(*row)->text_at(2), interval_id, start_ms, end_ms);
  if (!others) return Err{std::move(others).error()};
  if (*others && (**others).int64_at(0) > 0) return ok_unit;
  if (auto r = conn.execute("UPDATE local_intervals SET started_at = started_at + ?2, ended_at = ended_at + ?2 "
                            "WHERE interval_id = ?1",
                            interval_id, drift_ms);
      !r) {
    return Err{std::move(r).error()};
  }
  if (auto r = conn.execute("UPDATE local_screenshots SET captured_at = captured_at + ?2 WHERE interval_id = ?1",
                            interval_id, drift_ms);
      !r) {
    return Err{std::move(r).error()};
  }
  return ok_unit;
}

// The run's own times move with the wall clock, so that what is measured
// from them (elapsed time, idle seconds, the idle question's bounds) keeps
// counting real seconds in the new clock.
void carry_into_new_clock(TickContext& ctx, std::int64_t close_at) {
  const std::int64_t drift = ctx.clock.drift();
  activity::ActivityMonitor& monitor = ctx.engine.monitor();
  // Input seen before the jump moves with the clock; input that arrives
  // meanwhile wins.
  const std::int64_t last_input = monitor.last_input_at();
  if (close_at >= last_input) monitor.shift_last_input(last_input, last_input + drift);
  ctx.session.started_at += drift;
  ctx.session.run_started_at += drift;
  if (ctx.state.idle) {
    ctx.state.idle->idle_since += drift;
    ctx.state.idle->auto_stop_at += drift;
  }
}

}  // namespace

StepStatus close_across_clock_anomaly(TickContext& ctx) {
  const TickClock& c = ctx.clock;
  if (!c.asleep() && !c.clock_jumped()) return ok_unit;
  activity::ActivityMonitor& monitor = ctx.engine.monitor();
  std::int64_t close_at = 0;
  if (c.asleep()) {
    log::info(log::engine(), "suspend of {}s detected; time asleep is not tracked", c.monotonic_elapsed);
    close_at = c.last_wall;
  } else {
    log::info(log::engine(), "wall clock moved by {}s; segment closed and reopened", c.drift());
    close_at = c.last_wall + c.monotonic_elapsed;
  }
  // The close's grace period is decided on the input as it was before the
  // change, in the clock the closed row is written in.
  auto next = close_and_reopen(ctx.engine, ctx.state, ctx.session, close_at, c.now);
  if (!next) return Err{next.error().message};
  const std::string closed_id = ctx.session.interval_id;
  ctx.session = std::move(next).value();
  if (!c.asleep() && c.drift() < 0) {
    // The close is written; a failed move leaves the row where the old clock
    // put it, which is still its real length.
    auto moved = ctx.engine.store().with_lock(
        [&](db::Connection& conn) { return move_closed_segment(conn, closed_id, c.drift() * 1000); });
    if (!moved) log::warn(log::engine(), "could not carry the closed segment into the new clock: {}", moved.error().message);
  }
  if (c.asleep()) {
    // Idle is measured over the time awake; a question asked before the
    // sleep stays as it was.
    monitor.set_last_input_at(c.now);
  } else {
    carry_into_new_clock(ctx, close_at);
  }
  monitor.reset_slot(c.now);
  // The closed row now counts among today's closed time.
  ctx.engine.refresh_figures(ctx.state);
  return ok_unit;
}

}  // namespace quorvel::engine
