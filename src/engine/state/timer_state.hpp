#pragma once
// The running timer: its open segment, the idle question, the break and the note.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "apps/usage_accumulator.hpp"
#include "engine/state/agent_policy.hpp"
#include "util/slot_math.hpp"

namespace quorvel::engine {

// The copy of the policy the running timer works with.
struct AppliedPolicy {
  AgentPolicy policy;
  std::optional<std::string> version;
};

// The free text the user attached to the current run of the timer.
struct SessionNote {
  std::string id;
  std::string body;
};

struct TrackingSession {
  std::string interval_id;
  std::string project_id;
  std::optional<std::string> task_id;
  std::int64_t started_at = 0;  // unix seconds; kept across slots
  // Where the run a note covers began: the start, or the last task switch.
  std::int64_t run_started_at = 0;  // unix seconds
  std::int64_t slot_index = 0;
  std::int64_t segment_start = 0;  // unix seconds; never before the slot start
  AppliedPolicy applied;
  std::int64_t kept_idle_seconds = 0;
  apps::UsageAccumulator app_usage;  // fresh for every segment
  apps::UsageAccumulator site_usage;
  std::int64_t last_save = 0;  // unix seconds
  std::optional<SessionNote> note;  // follows the run across its segments

  // Whether the policy asks for activity; whether it is measured also
  // depends on the desktop (tracking/activity_tracking.hpp).
  bool policy_records_activity() const { return applied.policy.record_activity; }
  std::int64_t slot_end() const { return util::slot_end(slot_index); }
};

struct IdleState {
  std::int64_t idle_since = 0;    // unix seconds
  std::int64_t auto_stop_at = 0;  // unix seconds
};

struct BreakRecord {
  std::int64_t since = 0;  // unix seconds
  std::string project_id;
  std::optional<std::string> task_id;
};

struct BreakState {
  std::optional<BreakRecord> on_break;

  void clear_on_sign_out() { on_break.reset(); }
};

struct TickBookkeeping {
  std::int64_t last_wall_s = 0;
  std::int64_t last_monotonic_ms = 0;
  std::uint64_t counter = 0;
};

}  // namespace quorvel::engine
