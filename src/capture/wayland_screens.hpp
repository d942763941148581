#pragma once
// The outputs of a wlroots-style compositor, each read through
// zwlr_screencopy_manager_v1 into shared memory: one image per output in the
// output's own pixels, with no dialog and no file on disk.
#include <chrono>
#include <memory>

#include "capture/screen_source.hpp"
#include "capture/wayland_desktop.hpp"

namespace quorvel::capture {

class WaylandScreens final : public ScreenSource {
 public:
  // `desktop` must offer screencopy.
  explicit WaylandScreens(std::unique_ptr<WaylandDesktop> desktop,
                          std::chrono::milliseconds frame_timeout = std::chrono::seconds(5));

  Result<std::vector<MonitorArea>, std::string> list_monitors() override;
  Result<RgbaImage, std::string> capture_monitor(const MonitorArea& monitor) override;

  // Copies a corner of the first output of at most 16 x 16 logical pixels:
  // proves the compositor hands out frames without reading a whole screen.
  Status<std::string> probe();

 private:
  Result<RgbaImage, std::string> copy_frame(const WaylandOutput& output, bool corner_only);

  std::unique_ptr<WaylandDesktop> desktop_;
  std::chrono::milliseconds frame_timeout_;
};

}  // namespace quorvel::capture
