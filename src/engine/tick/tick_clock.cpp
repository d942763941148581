// Step 2 and step 4 of the tick: the clocks, and what a suspend or a moved
// wall clock does to the open segment.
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
    // Input seen before the jump moves with the clock; input that arrives
    // meanwhile wins.
    const std::int64_t last_input = monitor.last_input_at();
    if (close_at >= last_input) monitor.shift_last_input(last_input, last_input + c.drift());
  }
  auto next = close_and_reopen(ctx.engine, ctx.state, ctx.session, close_at, c.now);
  if (!next) return Err{next.error().message};
  ctx.session = std::move(next).value();
  monitor.reset_slot(c.now);
  return ok_unit;
}

}  // namespace quorvel::engine
