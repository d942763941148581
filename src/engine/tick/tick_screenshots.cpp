// Step 8.3 of the tick: starting the screenshots that fell due. The tick only
// pops moments and starts a job; the capture itself runs apart.
#include <algorithm>

#include "db/capture_skips.hpp"
#include "db/local_store.hpp"
#include "engine/screenshots/capture_job.hpp"
#include "engine/tick/tick_steps.hpp"

namespace quorvel::engine {

StepStatus take_due_screenshots(TickContext& ctx) {
  auto& schedule = ctx.state.screenshots.schedule;
  if (!schedule || schedule->slot != ctx.session.slot_index) return ok_unit;
  auto& times = schedule->times;
  const auto due_end = std::upper_bound(times.begin(), times.end(), ctx.clock.now_ms);
  if (due_end == times.begin()) return ok_unit;
  // Several moments due at once (a late tick) make one shot.
  times.erase(times.begin(), due_end);

  if (ctx.session.applied.policy.screenshots_per_slot == 0) return ok_unit;
  // The moment is lost: the user is being asked whether they were there.
  if (ctx.state.idle) return ok_unit;
  if (ctx.state.storage.capturing_paused) {
    auto counted = ctx.engine.store().with_lock([&](db::Connection& conn) {
      return db::record_capture_skip(conn, ctx.session.interval_id, db::kSkipStorageGuard);
    });
    if (!counted) return Err{counted.error().message};
    return ok_unit;
  }
  if (ctx.state.screenshots.capture_running) return ok_unit;
  ctx.state.screenshots.capture_running = true;
  start_capture_job(ctx.engine, capture_request_for(ctx.session));
  return ok_unit;
}

}  // namespace quorvel::engine
