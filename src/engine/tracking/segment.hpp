#pragma once
// The two operations under every change of the running timer: opening a
// segment (a new open interval row) and closing it. A segment is one stretch
// of one ten-minute slot on one project and task.
#include <cstdint>
#include <optional>
#include <string>

#include "db/interval_rows.hpp"
#include "engine/command_error.hpp"
#include "engine/engine.hpp"
#include "util/result.hpp"

namespace quorvel::engine {

struct SegmentStart {
  std::string project_id;
  std::optional<std::string> task_id;
  std::int64_t start = 0;          // unix seconds
  std::int64_t session_start = 0;  // unix seconds; kept across the run
  AppliedPolicy applied;
};

using SegmentResult = Result<TrackingSession, CommandError>;

// The row's figures at time t (unix seconds). The slot's activity is only
// read, never taken: a close takes what it wrote (`read`) from the monitor
// once its write has committed, so a failed write loses no input.
db::IntervalRow segment_figures(const Engine& engine, const EngineState& state, const TrackingSession& session,
                                std::int64_t t, activity::ActivitySummary* read = nullptr);

// The segment's web sites as stored beside its row; nullopt when there are
// none or the policy copy records no sites.
std::optional<std::string> segment_sites_json(const TrackingSession& session, std::int64_t total_seconds);

SegmentResult open_segment(const Engine& engine, EngineState& state, SegmentStart start);

// Closes the segment at t: writes its final figures and marks it closed,
// with a grace period when the user may have been idle; a segment with no
// seconds is deleted with its sites, screenshots and files.
Status<CommandError> close_segment(const Engine& engine, EngineState& state, const TrackingSession& session,
                                   std::int64_t t);

// The next segment of the same run, on the same project and task, from t.
SegmentResult reopen_segment(const Engine& engine, EngineState& state, const TrackingSession& session,
                             std::int64_t t);

// Closes at `close_at` and opens the next segment at `reopen_at` in one
// transaction: either both rows change or neither does.
SegmentResult close_and_reopen(const Engine& engine, EngineState& state, const TrackingSession& session,
                               std::int64_t close_at, std::int64_t reopen_at);

}  // namespace quorvel::engine
