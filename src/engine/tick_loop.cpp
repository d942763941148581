#include "engine/tick_loop.hpp"

#include "db/local_store.hpp"
#include "db/screenshot_files.hpp"

namespace quorvel::engine {
namespace {

constexpr runtime::Millis kTickPeriodMs = 1000;

// The monotonic gap in whole seconds, rounded to the nearest.
std::int64_t monotonic_elapsed_s(std::int64_t now_ms, std::int64_t last_ms) {
  return floor_div(now_ms - last_ms + 500, 1000);
}

void housekeeping_by_tick_number(Engine& engine, EngineState& s) {
  const std::uint64_t n = s.tick.counter;
  if (n % 5 == 0) engine.refresh_figures(s);
  if (n % 3600 == 0) {
    auto paths = engine.store().purge_failed_screenshot_files(floor_div(engine.host().wall_ms(), 1000));
    if (paths) db::remove_screenshot_files(*paths);
  }
}

}  // namespace

void run_tick(Engine& engine) {
  auto s = engine.lock();
  const std::int64_t wall_ms = engine.host().wall_ms();
  const std::int64_t now = floor_div(wall_ms, 1000);
  const std::int64_t mono_ms = engine.host().monotonic_ms();
  const std::int64_t wall_elapsed = now - s->tick.last_wall_s;
  const std::int64_t mono_elapsed = monotonic_elapsed_s(mono_ms, s->tick.last_monotonic_ms);
  s->tick.last_wall_s = now;
  s->tick.last_monotonic_ms = mono_ms;
  ++s->tick.counter;

  if (!s->tracking) {
    // After a suspend or a clock change the old last-input time means
    // nothing; idle would otherwise be measured across the gap.
    const std::int64_t drift = wall_elapsed - mono_elapsed;
    if (mono_elapsed >= 61 || drift < -120 || drift > 60) engine.monitor().set_last_input_at(now);
  }

  housekeeping_by_tick_number(engine, *s);
  Json snapshot = engine.snapshot(*s);
  s.unlock();
  engine.emit("quorvel://tick", snapshot);
}

runtime::JobId start_tick_loop(const std::shared_ptr<Engine>& engine) {
  {
    auto s = engine->lock();
    engine->refresh_figures(*s);
  }
  std::weak_ptr<Engine> weak = engine;
  const runtime::Millis origin = engine->scheduler().now();
  runtime::Job job;
  job.name = "tick";
  job.first_delay = 0;
  job.run = [weak, origin](runtime::Millis) -> std::optional<runtime::Millis> {
    auto e = weak.lock();
    if (!e) return std::nullopt;
    run_tick(*e);
    // Keep to the grid of the first tick; a late tick never causes a burst.
    return runtime::delay_to_next_grid_point(origin, kTickPeriodMs, e->scheduler().now());
  };
  return engine->scheduler().add(std::move(job));
}

}  // namespace quorvel::engine
