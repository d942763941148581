// Figures of the snapshot that come from the store: today's total, the limit
// windows' used time and the queue counts.
#include "db/local_store.hpp"
#include "engine/engine.hpp"
#include "util/local_time.hpp"

namespace quorvel::engine {
namespace {

void refresh_window(db::LocalStore& store, const std::string& employee, LimitWindow& w,
                    util::TimeWindow at) {
  if (w.start != at.start_s || w.end != at.end_s) w = LimitWindow{at.start_s, at.end_s, 0, 0};
  auto used = store.closed_seconds_between(employee, at.start_s * 1000, at.end_s * 1000);
  if (used) w.used_seconds = *used;
}

LocalLimit local_limit(const std::optional<std::int64_t>& seconds) {
  if (seconds && *seconds > 0) return {true, *seconds};
  return {};
}

}  // namespace

void Engine::refresh_figures(EngineState& s) const {
  if (!s.session) {
    s.queue = db::QueueStats{};
    s.today_closed_seconds = 0;
    return;
  }
  const std::string& employee = s.session->user.id;
  const std::int64_t now_ms = host_->wall_ms();
  const std::int64_t now = floor_div(now_ms, 1000);

  const util::DayWindow day = util::local_day_bounds_ms(now_ms);
  auto today = store_->closed_seconds_between(employee, day.start_ms, day.end_ms);
  s.today_closed_seconds = today ? *today : 0;

  LimitAccounting& acc = s.limits;
  acc.daily = local_limit(s.policy.policy.daily_limit_seconds);
  acc.weekly = local_limit(s.policy.policy.weekly_limit_seconds);
  refresh_window(*store_, employee, acc.daily_window, util::local_day_window_s(now));
  refresh_window(*store_, employee, acc.weekly_window, util::local_week_window_s(now));
  if (acc.server_status && now >= acc.server_status->window_start && now < acc.server_status->window_end) {
    refresh_window(*store_, employee, acc.server_window,
                   {acc.server_status->window_start, acc.server_status->window_end});
  }

  s.queue = store_->queue_stats(employee);
}

}  // namespace quorvel::engine
