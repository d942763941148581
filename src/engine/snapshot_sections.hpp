#pragma once
// The StateSnapshot's members, one function per feature; Engine::snapshot
// puts them together in the snapshot's fixed order.
#include <cstdint>
#include <optional>

#include "activity/activity_monitor.hpp"
#include "engine/engine_state.hpp"
#include "util/json.hpp"

namespace quorvel::engine {

// Formats the snapshot's times; a time that cannot be shown becomes now.
struct SnapshotClock {
  std::int64_t now_ms = 0;
  std::int64_t now_s = 0;  // the floor of now_ms in seconds

  explicit SnapshotClock(std::int64_t wall_ms);
  std::string seconds(std::int64_t unix_s) const;
  std::string millis(std::int64_t unix_ms) const;
};

// signedIn, user, apiBase
void add_account_section(Json& j, const EngineState& s);
// tracking, projectId, taskId, sessionStartedAt, elapsedSessionSeconds,
// todayTotalSeconds, currentSlot
void add_timer_section(Json& j, const EngineState& s, const activity::ActivityMonitor& monitor,
                       const SnapshotClock& clock);
Json idle_section(const EngineState& s, const SnapshotClock& clock);
Json sync_section(const EngineState& s, const SnapshotClock& clock);
Json last_screenshot_section(const ScreenshotState& screenshots, const SnapshotClock& clock);
Json input_monitoring_section(const activity::MonitorStatus& status);
// available, error: whether the desktop tells the window in front.
Json window_tracking_section(const std::optional<std::string>& unavailable);
Json policy_section(const EngineState& s);
Json pending_stop_section(const EngineState& s, const SnapshotClock& clock);
Json storage_section(const StorageStatus& storage);
Json break_section(const BreakState& breaks, const SnapshotClock& clock);
Json device_link_section(const std::optional<DeviceLink>& link);
Json tracking_elsewhere_section(const std::optional<TrackingElsewhere>& elsewhere);
Json update_section(const UpdateStatus& update);
// Raises the limit high-water marks as a side effect (see compute_limit_status).
Json limit_section(LimitAccounting& limits, const SnapshotClock& clock);

}  // namespace quorvel::engine
