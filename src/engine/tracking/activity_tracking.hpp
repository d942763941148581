#pragma once
// Activity counts only when the policy asks for it and the desktop tells us
// about input: without a source, zero active seconds would read as a user
// who did nothing.
#include "activity/activity_monitor.hpp"
#include "engine/state/timer_state.hpp"

namespace quorvel::engine {

inline bool activity_tracked(const TrackingSession& t, const activity::ActivityMonitor& monitor) {
  return t.policy_records_activity() && !monitor.source_failed();
}

}  // namespace quorvel::engine
