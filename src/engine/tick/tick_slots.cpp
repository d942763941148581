// Steps 8.2 and 8.4 of the tick: slot roll-over and the periodic save.
#include "db/interval_rows.hpp"
#include "db/local_store.hpp"
#include "db/transaction.hpp"
#include "engine/tracking/pending_stop.hpp"
#include "engine/tracking/segment.hpp"
#include "engine/tick/tick_steps.hpp"
#include "util/rfc3339.hpp"

namespace quorvel::engine {
namespace {

// A crash loses at most about this much tracked time.
constexpr std::int64_t kSaveEverySeconds = 30;

}  // namespace

StepOutcome roll_over_slots(TickContext& ctx) {
  while (ctx.clock.now >= ctx.session.slot_end()) {
    const std::int64_t boundary = ctx.session.slot_end();
    const std::string at = util::format_rfc3339_s(boundary, ctx.clock.now_ms);
    if (auto notice = pending_stop_notice(ctx.state, ctx.session, at)) {
      if (auto closed = close_segment(ctx.engine, ctx.state, ctx.session, boundary); !closed) {
        return Err{closed.error().message};
      }
      return notice;
    }
    // The next segment starts exactly at the boundary, whenever the tick came.
    auto next = close_and_reopen(ctx.engine, ctx.state, ctx.session, boundary, boundary);
    if (!next) return Err{next.error().message};
    ctx.session = std::move(next).value();
    ctx.engine.refresh_figures(ctx.state);
    ctx.engine.nudge_upload();
  }
  return std::optional<Notice>{};
}

StepStatus save_periodically(TickContext& ctx) {
  TrackingSession& t = ctx.session;
  if (ctx.clock.now - t.last_save < kSaveEverySeconds) return ok_unit;
  const db::IntervalRow row = segment_figures(ctx.engine, ctx.state, t, ctx.clock.now);
  const std::optional<std::string> sites = segment_sites_json(t, row.total_seconds);
  auto saved = ctx.engine.store().with_lock([&](db::Connection& conn) -> db::StoreResult<Unit> {
    auto tx = db::begin_transaction(conn);
    if (!tx) return Err{std::move(tx).error()};
    if (auto r = db::write_sites(conn, t.interval_id, sites); !r) return r;
    if (auto r = db::upsert_interval(conn, row, ctx.clock.now); !r) return r;
    return tx->commit();
  });
  if (!saved) return Err{saved.error().message};
  t.last_save = ctx.clock.now;
  return ok_unit;
}

}  // namespace quorvel::engine
