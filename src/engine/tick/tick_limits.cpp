// Step 7 of the tick: the server's budget stop and the limits.
#include <algorithm>

#include "engine/tracking/automatic_stop.hpp"
#include "engine/limits/limit_status.hpp"
#include "engine/tracking/segment.hpp"
#include "engine/tick/tick_steps.hpp"
#include "util/local_time.hpp"

namespace quorvel::engine {
namespace {

// Time tracked since the server's status arrived, counted tick by tick.
void account_live_seconds(LimitAccounting& acc, const TrackingSession& session, std::int64_t now) {
  const std::int64_t live = std::max<std::int64_t>(now - session.segment_start, 0);
  if (acc.server_status && acc.accounting_reference) {
    acc.tracked_since_status += std::clamp<std::int64_t>(now - *acc.accounting_reference, 0, live);
  }
  acc.accounting_reference = now;
  acc.live_seconds = live;
}

StepOutcome stop_now(TickContext& ctx, Notice notice) {
  if (auto closed = close_segment(ctx.engine, ctx.state, ctx.session, ctx.clock.now); !closed) {
    return Err{closed.error().message};
  }
  return std::optional<Notice>(std::move(notice));
}

}  // namespace

StepOutcome check_limits_and_budget(TickContext& ctx) {
  LimitAccounting& acc = ctx.state.limits;
  const std::int64_t now = ctx.clock.now;
  account_live_seconds(acc, ctx.session, now);

  if (acc.budget_stop && acc.budget_stop->project_id == ctx.session.project_id) {
    return stop_now(ctx, notice_at(ctx.engine, "BUDGET_EXHAUSTED",
                                   "The budget of this project is used up, so the timer stopped. Time tracked "
                                   "until now was saved. Ask a manager to raise the budget, or track to another "
                                   "project.",
                                   now));
  }
  const auto status =
      compute_limit_status(acc, now, util::local_day_window_s(now), util::local_week_window_s(now));
  if (!status) return std::optional<Notice>{};
  if (status->used_seconds >= status->limit_seconds) {
    return stop_now(ctx, notice_at(ctx.engine, "LIMIT_REACHED",
                                   limit_reached_message(status->kind, status->limit_seconds), now));
  }
  // Compared without division so the rule holds exactly for any limit.
  if (status->used_seconds * 100 >= status->limit_seconds * 90) {
    const std::int64_t window_start = status->window_start;
    if (acc.warnings_given.insert({status->kind, window_start}).second) {
      ctx.engine.emit("quorvel://limit-warning",
                      Json{{"kind", to_string(status->kind)},
                           {"remainingS", std::max<std::int64_t>(status->limit_seconds - status->used_seconds, 0)}});
    }
  }
  return std::optional<Notice>{};
}

}  // namespace quorvel::engine
