#pragma once
// Everything the engine knows, guarded as a whole by the engine lock, one
// record per feature.
#include <cstdint>
#include <optional>
#include <string>

#include "db/queue_stats.hpp"
#include "engine/state/agent_policy.hpp"
#include "engine/state/device_link_state.hpp"
#include "engine/state/limit_state.hpp"
#include "engine/notice.hpp"
#include "engine/state/screenshot_state.hpp"
#include "engine/state/session.hpp"
#include "engine/state/sync_state.hpp"
#include "engine/state/timer_state.hpp"
#include "engine/state/update_state.hpp"

namespace quorvel::engine {

struct EngineState {
  std::optional<Session> session;
  PolicyState policy;
  std::optional<TrackingSession> tracking;
  std::optional<IdleState> idle;
  bool hold_pending = false;
  BreakState breaks;
  SyncStatus sync;
  db::QueueStats queue;
  std::int64_t today_closed_seconds = 0;
  LimitAccounting limits;
  ScreenshotState screenshots;
  StorageStatus storage;
  std::optional<Notice> notice;
  std::optional<std::string> account_suspended;
  std::optional<DeviceLink> device_link;
  std::optional<TrackingElsewhere> tracking_elsewhere;
  UpdateStatus update;
  TickBookkeeping tick;

  // What belonged to the signed-out employee goes; the queue, the timer's
  // bookkeeping and the update stay. The timer has been stopped before.
  void clear_on_sign_out() {
    session.reset();
    policy = PolicyState::defaults();
    breaks.clear_on_sign_out();
    sync.clear_on_sign_out();
    screenshots.clear_on_sign_out();
    notice.reset();
    account_suspended.reset();
    device_link.reset();
    tracking_elsewhere.reset();
  }
};

}  // namespace quorvel::engine
