#pragma once
// The steps of one tick while the timer runs, in the order the tick runs
// them. Each works on the context's session: on success it may replace it
// (a reopened segment) or end it with a notice (the timer stops); on a store
// failure it leaves the session as it was before the step, and the tick puts
// that back for the next tick to try again.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/engine.hpp"

namespace quorvel::engine {

struct TickClock {
  std::int64_t now = 0;     // wall clock, unix seconds
  std::int64_t now_ms = 0;  // wall clock, unix milliseconds
  std::int64_t last_wall = 0;  // the previous tick's wall clock, unix seconds
  std::int64_t wall_elapsed = 0;
  std::int64_t monotonic_elapsed = 0;  // whole seconds, to the nearest

  // The wall clock moved unlike the monotonic one.
  std::int64_t drift() const { return wall_elapsed - monotonic_elapsed; }
  bool asleep() const { return monotonic_elapsed >= 61; }
  bool clock_jumped() const { return drift() < -120 || drift() > 60; }
};

struct TickContext {
  Engine& engine;
  EngineState& state;
  TrackingSession session;
  TickClock clock;
  std::optional<ForegroundSample> foreground;  // taken before the tick's lock; none when not sampling
  std::optional<std::int64_t> run_ended_at;    // when a stop ends the run before now (unix seconds)
};

// nullopt: go on. A notice: the session's segment is closed and the timer
// stops with it. An error: the store failed (its text).
using StepOutcome = Result<std::optional<Notice>, std::string>;
using StepStatus = Status<std::string>;

// What is in front, when the timer runs with application tracking on. Takes
// the engine lock only to copy the settings and samples without it.
std::optional<ForegroundSample> take_foreground_sample(Engine& engine);

// Reads the clocks and moves the tick bookkeeping on.
TickClock read_tick_clock(const Engine& engine, EngineState& state);

// A suspend or a wall-clock jump: the segment ends where the clock was sane
// and a new one starts now.
StepStatus close_across_clock_anomaly(TickContext& ctx);
// Counts the sample taken before the tick into the segment's applications.
void record_foreground_sample(TickContext& ctx);
// The idle question, and the stop when it stays unanswered.
StepOutcome detect_or_auto_stop_idle(TickContext& ctx);
// The server's budget stop and the daily and weekly limits.
StepOutcome check_limits_and_budget(TickContext& ctx);
// Grace periods end once the user is back.
StepStatus release_grace(TickContext& ctx);
// Closes the segment at each slot end passed and opens the next one there.
StepOutcome roll_over_slots(TickContext& ctx);
// Starts a screenshot when one of the slot's moments has come, or counts it
// as skipped while the storage guard pauses capturing.
StepStatus take_due_screenshots(TickContext& ctx);
// Writes the open segment's figures every 30 seconds.
StepStatus save_periodically(TickContext& ctx);

}  // namespace quorvel::engine
