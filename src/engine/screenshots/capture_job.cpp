#include "engine/screenshots/capture_job.hpp"

#include "db/capture_skips.hpp"
#include "db/local_store.hpp"
#include "engine/tracking/automatic_stop.hpp"
#include "engine/screenshots/screenshot_queueing.hpp"
#include "engine/tracking/segment.hpp"
#include "engine/snapshot_sections.hpp"
#include "util/log.hpp"

namespace quorvel::engine {
namespace {

// What the blocking part found.
struct Grab {
  ForegroundWindow front;
  bool private_front = false;
  std::optional<Result<CaptureOutcome, CaptureFailure>> screens;
};

// The timer stops when capture becomes impossible, but only the run the shot
// was meant for: a later run has passed its own capture check.
void stop_for_blocked_capture(Engine& engine, EngineState& s, const CaptureRequest& request,
                              const CaptureError& error) {
  if (!s.tracking || s.tracking->started_at != request.timer_started_at) return;
  TrackingSession session = std::move(*s.tracking);
  s.tracking.reset();
  const std::int64_t now = floor_div(engine.host().wall_ms(), 1000);
  if (auto closed = close_segment(engine, s, session, now); !closed) {
    log::error(log::engine(), "could not close the segment after a blocked capture: {}", closed.error().message);
  }
  announce_automatic_stop(engine, s, session, notice_at(engine, error.code, error.message, now), now);
}

void count_private_skip(const Engine& engine, const CaptureRequest& request) {
  log::info(log::engine(), "a private app is in front: capture skipped");
  auto counted = engine.store().with_lock([&](db::Connection& conn) {
    return db::record_capture_skip(conn, request.interval_id, db::kSkipPrivateApp);
  });
  if (!counted) log::warn(log::engine(), "could not count the skipped capture: {}", counted.error().message);
}

void run_capture_job(Engine& engine, const CaptureRequest& request) {
  const std::int64_t captured_ms = engine.host().wall_ms();
  Grab grab;
  const auto failure = engine.scheduler().run_blocking([&] {
    grab.front = engine.host().foreground_window();
    grab.private_front = apps::is_private(request.private_apps, grab.front.app, grab.front.title);
    if (!grab.private_front) grab.screens.emplace(engine.host().capture_screens(request.blur));
  });

  std::optional<CaptureError> blocked;
  std::optional<LastScreenshot> taken;
  if (failure) {
    log::error(log::engine(), "screenshot task panicked: {}", *failure);
  } else if (grab.private_front) {
    count_private_skip(engine, request);
  } else if (!*grab.screens) {
    const CaptureFailure& f = grab.screens->error();
    if (f.classified) {
      blocked = f.classified;
    } else {
      log::warn(log::engine(), "scheduled screenshot failed: {}", f.text);
    }
  } else {
    const CaptureOutcome& outcome = grab.screens->value();
    ShotContext context{captured_ms, request.keep_app ? grab.front.app : std::nullopt,
                        request.keep_title ? grab.front.title : std::nullopt};
    if (queue_captured_shots(engine, request, context, outcome) > 0) {
      taken = LastScreenshot{captured_ms, outcome.thumbnail_data_url,
                             static_cast<std::int64_t>(outcome.shots.size()), context.app, request.blur};
    }
  }

  auto s = engine.lock();
  s->screenshots.capture_running = false;
  if (blocked) {
    stop_for_blocked_capture(engine, *s, request, *blocked);
  } else if (taken) {
    s->screenshots.last = std::move(taken);
    engine.emit("quorvel://screenshot",
                last_screenshot_section(s->screenshots, SnapshotClock(engine.host().wall_ms())));
  }
}

}  // namespace

CaptureRequest capture_request_for(const TrackingSession& session) {
  const AgentPolicy& p = session.applied.policy;
  const bool apps_on = p.app_tracking != "OFF";
  return CaptureRequest{session.interval_id, session.started_at, p.screenshot_blur, apps_on,
                        apps_on && p.capture_window_titles, apps::build_private_matcher(p.private_apps)};
}

void start_capture_job(Engine& engine, CaptureRequest request) {
  std::weak_ptr<Engine> weak = engine.shared_from_this();
  runtime::Job job;
  job.name = "capture";
  job.first_delay = 0;
  job.run = [weak, request = std::move(request)](runtime::Millis) -> std::optional<runtime::Millis> {
    if (auto engine = weak.lock()) run_capture_job(*engine, request);
    return std::nullopt;
  };
  engine.scheduler().add(std::move(job));
}

}  // namespace quorvel::engine
