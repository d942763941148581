#pragma once
// One scheduled screenshot, taken apart from the tick: what is in front is
// read and the screens are grabbed on a blocking worker, never under a lock;
// the engine lock is taken only to hand the result over.
#include <cstdint>
#include <string>

#include "apps/private_apps.hpp"
#include "engine/engine.hpp"

namespace quorvel::engine {

struct CaptureRequest {
  std::string interval_id;
  std::int64_t timer_started_at = 0;  // tells whether the same run of the timer still goes on
  bool blur = false;
  bool keep_app = false;
  bool keep_title = false;
  apps::PrivateAppMatcher private_apps;
};

// The request for a shot into the running session's interval.
CaptureRequest capture_request_for(const TrackingSession& session);

// Starts the job; the caller has set capture running under the engine lock,
// and the job clears it when done, whatever happened.
void start_capture_job(Engine& engine, CaptureRequest request);

}  // namespace quorvel::engine
