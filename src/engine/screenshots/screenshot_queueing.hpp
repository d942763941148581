#pragma once
// A capture's shots become files under the interval's folder and rows in the
// queue: the file first, complete on disk, then its row.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/screenshots/capture_job.hpp"

namespace quorvel::engine {

struct ShotContext {
  std::int64_t captured_at_ms = 0;
  std::optional<std::string> app;    // already cut to what the policy lets us keep
  std::optional<std::string> title;
};

// How many of the outcome's shots were queued. A shot that cannot be written
// or queued is logged and lost; the others still go.
int queue_captured_shots(const Engine& engine, const CaptureRequest& request, const ShotContext& context,
                         const CaptureOutcome& outcome);

}  // namespace quorvel::engine
