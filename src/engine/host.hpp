#pragma once
// The engine's only way to the desktop. The app implements it on the real
// desktop; the simulator and the tests on a simulated one.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture_types.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace quorvel::engine {

// The host's captures come in the capture layer's own types.
using capture::CaptureError;
using capture::CapturedShot;
using capture::CaptureFailure;
using capture::CaptureOutcome;

struct ForegroundWindow {
  std::optional<std::string> title;  // trimmed, at most 1024 characters
  std::optional<std::string> app;    // trimmed, at most 256 characters
};

// What the tick's sampler needs from the applied policy.
struct SamplerSettings {
  std::string app_tracking;  // "OFF", "APPS", "APPS_AND_SITES"
  bool capture_window_titles = true;
  std::string site_detail;  // "DOMAIN" or "FULL_URL"
  std::vector<std::string> private_apps;
};

struct ForegroundSample {
  std::optional<std::string> app;
  std::optional<std::string> title;
  std::optional<std::string> site;        // the web site in front, only with "APPS_AND_SITES"
  std::optional<std::string> page_title;  // the page's title with the site, when titles are captured
  bool is_private = false;
};

class Host {
 public:
  virtual ~Host() = default;

  // 1. Hands the event (payload already serialised as JSON text) to the
  // window; never waits for the page.
  virtual void emit(const std::string& event, const std::string& payload_json) = 0;
  // 2. Unix milliseconds.
  virtual std::int64_t wall_ms() const = 0;
  // 3. Milliseconds from a fixed origin, counting the time the machine was
  // asleep; never goes backwards.
  virtual std::int64_t monotonic_ms() const = 0;
  // 4. Cheap check that screen capture works in this session.
  virtual Status<CaptureError> probe_screen_capture() = 0;
  // 5. Every monitor, blurred when asked.
  virtual Result<CaptureOutcome, CaptureFailure> capture_screens(bool blur) = 0;
  // 6. The window in front.
  virtual ForegroundWindow foreground_window() = 0;
  // 7. Application and site in front, with the private-application test.
  virtual ForegroundSample sample_foreground(const SamplerSettings& settings) = 0;
  // 8. Bytes available to the user, or nullopt when unknown.
  virtual std::optional<std::uint64_t> free_disk_bytes(const std::filesystem::path& dir) = 0;
  // 9. nullopt when the autostart state cannot be read. Called for every snapshot: keep it cheap.
  virtual std::optional<bool> autostart_enabled() = 0;
  // 10. Error text of the autostart facility on failure.
  virtual Status<std::string> set_autostart(bool enabled) = 0;
  // The name this computer is reported to the server under.
  virtual std::string device_name() = 0;
  // Why the window in front cannot be known on this desktop (a missing shell
  // extension, a compositor that does not tell), or nullopt when it can.
  // Called for every snapshot: answer from what is known already.
  virtual std::optional<std::string> foreground_unavailable() const { return std::nullopt; }
};

}  // namespace quorvel::engine
