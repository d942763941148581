#pragma once
// Everything the engine knows, guarded as a whole by the engine lock.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "db/queue_stats.hpp"
#include "engine/agent_policy.hpp"
#include "engine/session.hpp"

namespace quorvel::engine {

// The last thing the engine wants the user to see; also the shape of a pending stop.
struct Notice {
  std::string code;
  std::string message;
  std::string at;  // RFC 3339
  std::optional<std::string> settings_url;
};
Json to_json(const Notice& notice);

// One element of an interval's usage list (applications or sites).
struct IntervalAppUsage {
  std::string app_name;
  std::int64_t seconds = 0;
  std::int64_t sessions = 0;
  std::optional<std::string> window_title;
};

// Per-interval foreground usage, fed once per tick.
struct UsageAccumulator {
  std::optional<std::string> current;
  std::vector<IntervalAppUsage> entries;
};

// The copy of the policy the running timer works with.
struct AppliedPolicy {
  AgentPolicy policy;
  std::optional<std::string> version;
};

struct TrackingSession {
  std::string interval_id;
  std::string project_id;
  std::optional<std::string> task_id;
  std::int64_t started_at = 0;  // unix seconds; kept across slots
  std::int64_t slot_index = 0;
  std::int64_t segment_start = 0;  // unix seconds; never before the slot start
  AppliedPolicy applied;
  std::int64_t kept_idle_seconds = 0;
  UsageAccumulator app_usage;
  UsageAccumulator site_usage;
  std::int64_t last_save = 0;  // unix seconds

  bool activity_tracked() const { return applied.policy.record_activity; }
  std::int64_t slot_end() const { return slot_index * 600 + 600; }
};

struct IdleState {
  std::int64_t idle_since = 0;    // unix seconds
  std::int64_t auto_stop_at = 0;  // unix seconds
};

struct SyncStatus {
  bool online = false;
  bool syncing = false;
  bool auth_expired = false;
  std::optional<std::int64_t> last_sync_at_ms;
  std::optional<std::string> last_error;
  std::int64_t clock_drift_seconds = 0;
  bool clock_drift_flagged = false;
};

enum class LimitKind { Daily, Weekly };
const char* to_string(LimitKind kind);

struct LocalLimit {
  bool enabled = false;
  std::int64_t limit_seconds = 0;
};

// A limit window [start, end) in unix seconds with what the store says was
// used in it, and the highest used value seen (so a store hiccup never makes
// the figure go backwards).
struct LimitWindow {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::int64_t used_seconds = 0;
  std::int64_t high_water = 0;
};

struct ServerLimitStatus {
  LimitKind kind = LimitKind::Daily;
  std::int64_t limit_seconds = 0;
  std::int64_t used_seconds = 0;
  std::int64_t window_start = 0;
  std::int64_t window_end = 0;
};

struct BudgetStop {
  std::string project_id;
};

struct LimitAccounting {
  LocalLimit daily;
  LocalLimit weekly;
  LimitWindow daily_window;
  LimitWindow weekly_window;
  std::optional<ServerLimitStatus> server_status;
  std::int64_t tracked_since_status = 0;
  LimitWindow server_window;
  std::optional<std::int64_t> accounting_reference;
  std::int64_t live_seconds = 0;
  std::optional<BudgetStop> budget_stop;
  std::set<std::pair<LimitKind, std::int64_t>> warnings_given;
};

struct LastScreenshot {
  std::int64_t captured_at_ms = 0;
  std::optional<std::string> thumbnail_data_url;
  std::int64_t monitor_count = 0;
  std::optional<std::string> active_app_name;
  bool blurred = false;
};

struct StorageStatus {
  bool capturing_paused = false;
  std::optional<std::string> reason;  // "DISK_LOW" or "QUEUE_FULL"
  std::optional<std::string> message;
  std::uint64_t queued_bytes = 0;
};

struct BreakRecord {
  std::int64_t since = 0;  // unix seconds
  std::string project_id;
  std::optional<std::string> task_id;
};

enum class DeviceLinkStatus { Pending, Denied, Expired, Failed };
const char* to_string(DeviceLinkStatus status);

struct DeviceLink {
  std::string user_code;
  std::string verification_uri;
  std::string verification_uri_complete;
  std::string expires_at;  // RFC 3339
  DeviceLinkStatus status = DeviceLinkStatus::Pending;
  std::optional<std::string> message;
  std::string device_code;  // never leaves the core
  std::string server_url;   // never leaves the core
};

struct TrackingElsewhere {
  std::string device_name;
  std::string since;  // RFC 3339
};

struct UpdateStatus {
  std::optional<std::string> available;
  bool deferred = false;
  bool installing = false;
  std::optional<std::string> error;
  bool check_requested = false;
};

// The per-slot plan of screenshot moments.
struct ScreenshotSchedule {
  std::int64_t slot_index = 0;
  std::vector<std::int64_t> moments_ms;
  bool enabled = false;
  std::uint8_t per_slot_min = 0;
  std::uint8_t per_slot = 0;
};

struct TickBookkeeping {
  std::int64_t last_wall_s = 0;
  std::int64_t last_monotonic_ms = 0;
  std::uint64_t counter = 0;
};

struct EngineState {
  std::optional<Session> session;
  PolicyState policy;
  std::optional<TrackingSession> tracking;
  std::optional<IdleState> idle;
  bool hold_pending = false;
  bool capture_running = false;
  SyncStatus sync;
  db::QueueStats queue;
  std::int64_t today_closed_seconds = 0;
  LimitAccounting limits;
  std::optional<LastScreenshot> last_screenshot;
  std::optional<Notice> notice;
  std::optional<std::string> account_suspended;
  StorageStatus storage;
  std::optional<BreakRecord> on_break;
  std::optional<std::string> note;
  std::optional<std::string> note_id;
  std::optional<DeviceLink> device_link;
  std::optional<TrackingElsewhere> tracking_elsewhere;
  UpdateStatus update;
  std::optional<ScreenshotSchedule> screenshot_schedule;
  TickBookkeeping tick;
};

}  // namespace quorvel::engine
