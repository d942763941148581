#include "engine/tick/tick_loop.hpp"

#include "db/local_store.hpp"
#include "db/screenshot_files.hpp"
#include "engine/tracking/automatic_stop.hpp"
#include "engine/snapshot_text.hpp"
#include "engine/screenshots/storage_guard.hpp"
#include "engine/tick/tick_steps.hpp"
#include "util/log.hpp"

namespace quorvel::engine {
namespace {

constexpr runtime::Millis kTickPeriodMs = 1000;

// After a suspend or a clock change the old last-input time means nothing;
// idle would otherwise be measured across the gap.
void forget_input_across_gap(const Engine& engine, const TickClock& c) {
  if (c.asleep() || c.clock_jumped()) engine.monitor().set_last_input_at(c.now);
}

// Steps 4 to 8 on the running session. Returns the notice the timer stopped
// with, or nullopt when it runs on (its session back in the state).
std::optional<Notice> track_one_tick(TickContext& ctx) {
  auto fail = [&](const std::string& error) -> std::optional<Notice> {
    log::error(log::engine(), "tracking update failed: {}", error);
    return std::nullopt;
  };
  auto stop_or_fail = [&](const StepOutcome& o) -> std::optional<std::optional<Notice>> {
    if (!o) return fail(o.error());
    if (*o) return *o;
    return std::nullopt;  // go on
  };

  if (auto r = close_across_clock_anomaly(ctx); !r) return fail(r.error());
  record_foreground_sample(ctx);
  if (auto ended = stop_or_fail(detect_or_auto_stop_idle(ctx))) return *ended;
  if (auto ended = stop_or_fail(check_limits_and_budget(ctx))) return *ended;
  if (auto r = release_grace(ctx); !r) return fail(r.error());
  if (auto ended = stop_or_fail(roll_over_slots(ctx))) return *ended;
  if (auto r = take_due_screenshots(ctx); !r) return fail(r.error());
  if (auto r = save_periodically(ctx); !r) return fail(r.error());
  return std::nullopt;
}

void housekeeping_by_tick_number(Engine& engine, EngineState& s) {
  const std::uint64_t n = s.tick.counter;
  if (n % 5 == 0) engine.refresh_figures(s);
  if (n % 30 == 0) run_storage_guard(engine, s);
  if (n % 3600 == 0) {
    auto paths = engine.store().purge_failed_screenshot_files(floor_div(engine.host().wall_ms(), 1000));
    if (paths) db::remove_screenshot_files(engine.screenshots_dir(), *paths);
  }
}

}  // namespace

void run_tick(Engine& engine) {
  SnapshotText text;
  run_tick(engine, text);
}

void run_tick(Engine& engine, SnapshotText& text) {
  std::optional<ForegroundSample> foreground = take_foreground_sample(engine);
  auto s = engine.lock();
  const TickClock clock = read_tick_clock(engine, *s);
  if (!s->tracking) {
    forget_input_across_gap(engine, clock);
  } else {
    TickContext ctx{engine, *s, std::move(*s->tracking), clock, std::move(foreground), std::nullopt};
    s->tracking.reset();
    if (auto stopped = track_one_tick(ctx)) {
      announce_automatic_stop(engine, *s, ctx.session, std::move(*stopped), ctx.run_ended_at.value_or(clock.now));
    } else {
      s->tracking = std::move(ctx.session);
    }
  }
  housekeeping_by_tick_number(engine, *s);
  Json snapshot = engine.snapshot(*s);
  s.unlock();
  std::string payload;
  try {
    payload = text.dump(std::move(snapshot));
  } catch (const std::exception& e) {
    log::warn(log::engine(), "cannot serialize quorvel://tick: {}", e.what());
    return;
  }
  engine.emit_text("quorvel://tick", payload);
}

runtime::JobId start_tick_loop(const std::shared_ptr<Engine>& engine) {
  {
    auto s = engine->lock();
    engine->refresh_figures(*s);
    run_storage_guard(*engine, *s);
  }
  std::weak_ptr<Engine> weak = engine;
  const runtime::Millis origin = engine->scheduler().now();
  auto text = std::make_shared<SnapshotText>();
  runtime::Job job;
  job.name = "tick";
  job.first_delay = 0;
  job.run = [weak, origin, text](runtime::Millis) -> std::optional<runtime::Millis> {
    auto e = weak.lock();
    if (!e) return std::nullopt;
    run_tick(*e, *text);
    // Keep to the grid of the first tick; a late tick never causes a burst.
    return runtime::delay_to_next_grid_point(origin, kTickPeriodMs, e->scheduler().now());
  };
  return engine->scheduler().add(std::move(job));
}

}  // namespace quorvel::engine
