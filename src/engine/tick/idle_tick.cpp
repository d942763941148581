// Steps 6 and 8.1 of the tick: the idle question and the grace periods.
#include <algorithm>

#include "db/local_store.hpp"
#include "db/screenshot_files.hpp"
#include "engine/tracking/automatic_stop.hpp"
#include "engine/idle/idle_discard.hpp"
#include "engine/tracking/segment.hpp"
#include "engine/tick/tick_steps.hpp"
#include "util/rfc3339.hpp"

namespace quorvel::engine {
namespace {

// Grace periods end when the last input is this fresh.
constexpr std::int64_t kBackSeconds = 3;

StepOutcome detect_idle(TickContext& ctx) {
  const auto& timeout = ctx.state.policy.policy.idle_timeout_seconds;
  // Without an activity source the last input never moves: asking would
  // tell a typing user they were away.
  if (!timeout || ctx.engine.monitor().source_failed()) return std::optional<Notice>{};
  const std::int64_t now = ctx.clock.now;
  const std::int64_t last_input = ctx.engine.monitor().last_input_at();
  if (now - last_input < *timeout) return std::optional<Notice>{};

  const std::int64_t since = std::min(std::max(last_input + 1, ctx.session.started_at), now);
  const IdleState idle{since, now + std::max<std::int64_t>(*timeout, 600)};
  // Everything that ended after the idle period began waits for the answer:
  // closed rows, rows in a grace period and the open row. Rows recorded before
  // the wall clock was set back lie after now and are no part of it.
  auto held = ctx.engine.store().with_lock([&](db::Connection& conn) {
    return conn.execute("UPDATE local_intervals SET held = 1 WHERE synced = 0 AND ended_at > ?1 AND started_at <= ?2",
                        idle.idle_since * 1000, now * 1000);
  });
  // Asked again next tick: the question is only pending once its rows are held.
  if (!held) return Err{held.error().message};
  ctx.state.idle = idle;
  ctx.state.hold_pending = false;
  const std::int64_t fallback = ctx.clock.now_ms;
  ctx.engine.emit("quorvel://idle", Json{{"idleSince", util::format_rfc3339_s(idle.idle_since, fallback)},
                                         {"idleSeconds", now - idle.idle_since},
                                         {"autoStopAt", util::format_rfc3339_s(idle.auto_stop_at, fallback)}});
  return std::optional<Notice>{};
}

StepOutcome auto_stop_idle(TickContext& ctx) {
  const IdleState idle = *ctx.state.idle;
  // A segment that began after the idle period is empty here and goes; none
  // is closed after now.
  const std::int64_t close_at = std::min(std::max(idle.idle_since, ctx.session.segment_start), ctx.clock.now);
  if (auto closed = close_segment(ctx.engine, ctx.state, ctx.session, close_at); !closed) {
    return Err{closed.error().message};
  }
  auto files = ctx.engine.store().with_lock(
      [&](db::Connection& conn) { return discard_idle(conn, idle.idle_since * 1000); });
  if (!files) return Err{files.error().message};
  db::remove_screenshot_files(ctx.engine.screenshots_dir(), *files);
  ctx.state.idle.reset();
  ctx.state.hold_pending = false;
  // The discarded idle time is no part of the run its note covers.
  ctx.run_ended_at = idle.idle_since;
  return std::optional<Notice>(notice_at(ctx.engine, "IDLE_AUTO_STOP",
                                         "The timer stopped after no activity. The idle time was not recorded.",
                                         idle.idle_since));
}

}  // namespace

StepOutcome detect_or_auto_stop_idle(TickContext& ctx) {
  if (!ctx.state.idle) return detect_idle(ctx);
  if (ctx.clock.now >= ctx.state.idle->auto_stop_at) return auto_stop_idle(ctx);
  return std::optional<Notice>{};
}

StepStatus release_grace(TickContext& ctx) {
  EngineState& s = ctx.state;
  if (!s.hold_pending || s.idle || ctx.clock.now - ctx.engine.monitor().last_input_at() >= kBackSeconds) {
    return ok_unit;
  }
  auto released = ctx.engine.store().with_lock([](db::Connection& conn) {
    return conn.execute(
        "UPDATE local_intervals SET hold_until = NULL WHERE synced = 0 AND held = 0 AND hold_until IS NOT NULL");
  });
  if (!released) return Err{released.error().message};
  s.hold_pending = false;
  ctx.engine.nudge_upload();
  return ok_unit;
}

}  // namespace quorvel::engine
