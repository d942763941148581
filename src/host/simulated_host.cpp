#include "host/simulated_host.hpp"

#include "apps/private_apps.hpp"
#include "capture/capture_pipeline.hpp"
#include "host/device_name.hpp"
#include "sites/site_sample.hpp"

namespace quorvel::host {

SimulatedHost::SimulatedHost(std::shared_ptr<runtime::VirtualClock> clock)
    : clock_(std::move(clock)), monotonic_origin_(clock_->monotonic_ms()) {}

void SimulatedHost::emit(const std::string& event, const std::string& payload_json) {
  std::function<void(const EmittedEvent&)> sink;
  EmittedEvent e{event, payload_json};
  {
    std::lock_guard lock(mutex_);
    sink = sink_;
    // Kept for inspection only when nobody streams them, so a long simulation
    // does not pile them up.
    if (!sink) events_.push_back(e);
  }
  if (sink) sink(e);
}

SimulatedHost::ScreensNow SimulatedHost::screens_now() const {
  // A copy, so that the lock is not held while frames are made and encoded.
  std::lock_guard lock(mutex_);
  std::vector<capture::SolidMonitor> monitors;
  for (const SimulatedMonitor& m : monitors_) monitors.push_back({m.width, m.height, m.rgb});
  return {capture::SolidColourScreens(std::move(monitors), capture_failure_), session_kind_};
}

Status<engine::CaptureError> SimulatedHost::probe_screen_capture() {
  auto now = screens_now();
  return capture::probe_screens(now.screens, now.session);
}

Result<engine::CaptureOutcome, engine::CaptureFailure> SimulatedHost::capture_screens(bool blur) {
  // The real pipeline on solid-colour frames.
  auto now = screens_now();
  return capture::capture_screens(now.screens, blur, now.session);
}

engine::ForegroundWindow SimulatedHost::foreground_window() {
  std::lock_guard lock(mutex_);
  return foreground_;
}

engine::ForegroundSample SimulatedHost::sample_foreground(const engine::SamplerSettings& settings) {
  engine::ForegroundSample s;
  {
    std::lock_guard lock(mutex_);
    s.app = foreground_.app;
    s.title = foreground_.title;
  }
  if (!settings.private_apps.empty()) {
    s.is_private = apps::is_private(apps::build_private_matcher(settings.private_apps), s.app, s.title);
  }
  const sites::SiteRules rules{settings.app_tracking, settings.capture_window_titles, settings.site_detail,
                               settings.private_apps};
  const auto site = sites::sample_site({.app = s.app, .title = s.title}, rules, [this] {
    const engine::ForegroundWindow now = foreground_window();
    return sites::WindowInFront{.app = now.app, .title = now.title};
  });
  if (site) {
    s.site = site->site;
    s.page_title = site->page_title;
  }
  if (s.is_private) s.title.reset();
  return s;
}

std::optional<std::uint64_t> SimulatedHost::free_disk_bytes(const std::filesystem::path&) {
  std::lock_guard lock(mutex_);
  return free_disk_;
}

std::optional<bool> SimulatedHost::autostart_enabled() {
  std::lock_guard lock(mutex_);
  return autostart_;
}

Status<std::string> SimulatedHost::set_autostart(bool enabled) {
  std::lock_guard lock(mutex_);
  if (!autostart_) return Err{std::string("the autostart entry cannot be read")};
  autostart_ = enabled;
  return ok_unit;
}

void SimulatedHost::set_event_sink(std::function<void(const EmittedEvent&)> sink) {
  std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
}
void SimulatedHost::set_foreground(engine::ForegroundWindow window) {
  std::lock_guard lock(mutex_);
  foreground_ = std::move(window);
}
void SimulatedHost::set_monitors(std::vector<SimulatedMonitor> monitors) {
  std::lock_guard lock(mutex_);
  monitors_ = std::move(monitors);
  capture_failure_.reset();
}
void SimulatedHost::set_capture_failure(std::string text) {
  std::lock_guard lock(mutex_);
  capture_failure_ = std::move(text);
}
void SimulatedHost::set_free_disk(std::optional<std::uint64_t> bytes) {
  std::lock_guard lock(mutex_);
  free_disk_ = bytes;
}

std::optional<std::string> SimulatedHost::foreground_unavailable() const {
  std::lock_guard lock(mutex_);
  return foreground_unavailable_;
}

void SimulatedHost::set_foreground_unavailable(std::optional<std::string> why) {
  std::lock_guard lock(mutex_);
  foreground_unavailable_ = std::move(why);
}

void SimulatedHost::set_autostart_state(std::optional<bool> enabled) {
  std::lock_guard lock(mutex_);
  autostart_ = enabled;
}
void SimulatedHost::set_session_kind(capture::SessionKind kind) {
  std::lock_guard lock(mutex_);
  session_kind_ = std::move(kind);
}
std::vector<EmittedEvent> SimulatedHost::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}
void SimulatedHost::clear_events() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

std::string SimulatedHost::device_name() { return host::device_name(); }

}  // namespace quorvel::host
