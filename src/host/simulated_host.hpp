#pragma once
// A desktop made of settable facts on virtual clocks: the simulator's and the
// engine tests' Host.
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "capture/capture_error.hpp"
#include "capture/solid_colour_screens.hpp"
#include "engine/host.hpp"
#include "runtime/virtual_clock.hpp"

namespace quorvel::host {

struct SimulatedMonitor {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t rgb = 0;  // 0xRRGGBB; 0 is a black screen
};

struct EmittedEvent {
  std::string name;
  std::string payload_json;
};

class SimulatedHost final : public engine::Host {
 public:
  explicit SimulatedHost(std::shared_ptr<runtime::VirtualClock> clock);

  // engine::Host
  void emit(const std::string& event, const std::string& payload_json) override;
  std::int64_t wall_ms() const override { return clock_->wall_ms(); }
  std::int64_t monotonic_ms() const override { return clock_->monotonic_ms() - monotonic_origin_; }
  Status<engine::CaptureError> probe_screen_capture() override;
  Result<engine::CaptureOutcome, engine::CaptureFailure> capture_screens(bool blur) override;
  engine::ForegroundWindow foreground_window() override;
  engine::ForegroundSample sample_foreground(const engine::SamplerSettings& settings) override;
  std::optional<std::uint64_t> free_disk_bytes(const std::filesystem::path& dir) override;
  std::optional<bool> autostart_enabled() override;
  Status<std::string> set_autostart(bool enabled) override;
  // The app's own rule over the simulator's environment, so the rule can be
  // checked end to end by setting COMPUTERNAME or HOSTNAME.
  std::string device_name() override;
  std::optional<std::string> foreground_unavailable() const override;

  // What the simulated desktop shows from now on.
  void set_event_sink(std::function<void(const EmittedEvent&)> sink);
  void set_foreground(engine::ForegroundWindow window);
  void set_monitors(std::vector<SimulatedMonitor> monitors);  // also clears a capture failure
  void set_capture_failure(std::string text);
  void set_free_disk(std::optional<std::uint64_t> bytes);
  void set_autostart_state(std::optional<bool> enabled);
  void set_session_kind(capture::SessionKind kind);
  // Why the simulated desktop does not tell the window in front (nullopt: it does).
  void set_foreground_unavailable(std::optional<std::string> why);

  std::vector<EmittedEvent> events() const;
  void clear_events();

 private:
  struct ScreensNow {
    capture::SolidColourScreens screens;
    capture::SessionKind session;
  };
  ScreensNow screens_now() const;

  std::shared_ptr<runtime::VirtualClock> clock_;
  std::int64_t monotonic_origin_;
  mutable std::mutex mutex_;
  std::function<void(const EmittedEvent&)> sink_;
  std::vector<EmittedEvent> events_;
  engine::ForegroundWindow foreground_;
  std::vector<SimulatedMonitor> monitors_{{1920, 1080, 0x336699}};
  std::optional<std::string> capture_failure_;
  std::optional<std::uint64_t> free_disk_ = 500ull * 1024 * 1024 * 1024;
  std::optional<bool> autostart_ = false;
  capture::SessionKind session_kind_;
  std::optional<std::string> foreground_unavailable_;
};

}  // namespace quorvel::host
