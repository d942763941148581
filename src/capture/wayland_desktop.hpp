#pragma once
// The compositor as screen capture sees it: one connection, its outputs with
// their place on the desktop, and whether it offers wlroots' screencopy.
// Made, used and dropped on the capture worker, one per capture.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/screen_source.hpp"
#include "util/result.hpp"

struct wl_display;
struct wl_output;
struct wl_shm;
struct zwlr_screencopy_manager_v1;

namespace quorvel::capture {

struct WaylandOutput {
  wl_output* proxy = nullptr;  // owned by the WaylandDesktop
  std::string name;
  // The output's area of the desktop in logical coordinates (xdg_output where
  // the compositor offers it, else wl_output's position and mode / scale).
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  // The current mode in the output's own pixels, and its integer scale.
  std::int32_t mode_width = 0;
  std::int32_t mode_height = 0;
  std::int32_t scale = 1;
};

class WaylandDesktop {
 public:
  // `display` is WAYLAND_DISPLAY's value: a socket name in XDG_RUNTIME_DIR or
  // an absolute path. Waits at most `timeout` for the compositor's answers.
  static Result<std::unique_ptr<WaylandDesktop>, std::string> connect(const std::string& display,
                                                                      std::chrono::milliseconds timeout);
  ~WaylandDesktop();
  WaylandDesktop(const WaylandDesktop&) = delete;
  WaylandDesktop& operator=(const WaylandDesktop&) = delete;

  // In the order the compositor announced them.
  const std::vector<WaylandOutput>& outputs() const { return outputs_; }
  // The outputs as the monitors of a capture, index = position in outputs().
  std::vector<MonitorArea> monitor_areas() const;

  bool offers_screencopy() const { return screencopy_ != nullptr; }
  wl_display* display() const { return display_; }
  wl_shm* shm() const { return shm_; }
  zwlr_screencopy_manager_v1* screencopy() const { return screencopy_; }
  std::uint32_t screencopy_version() const { return screencopy_version_; }

  // Reads and dispatches events until `done` holds, the connection breaks or
  // `timeout` passes; `what` names the wait in the error text.
  Status<std::string> dispatch_until(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                                     const char* what);
  // Until the compositor has answered everything sent so far.
  Status<std::string> roundtrip(std::chrono::milliseconds timeout, const char* what);

  struct State;

 private:
  WaylandDesktop();
  Status<std::string> discover(std::chrono::milliseconds timeout);

  std::unique_ptr<State> state_;
  wl_display* display_ = nullptr;
  wl_shm* shm_ = nullptr;
  zwlr_screencopy_manager_v1* screencopy_ = nullptr;
  std::uint32_t screencopy_version_ = 0;
  std::vector<WaylandOutput> outputs_;
};

}  // namespace quorvel::capture
