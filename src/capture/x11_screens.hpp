#pragma once
// The monitors of an X server: RandR's monitor list, each monitor's area of
// the root window read through MIT-SHM where the server offers it (several
// times faster for a 4K monitor) and with GetImage otherwise. Speaks XCB, whose
// errors come back per request instead of through Xlib's process-wide handler.
#include <memory>
#include <string>

#include "capture/screen_source.hpp"

namespace quorvel::capture {

class X11Screens final : public ScreenSource {
 public:
  // nullptr: the display named by $DISPLAY.
  explicit X11Screens(const char* display = nullptr);
  ~X11Screens() override;
  X11Screens(const X11Screens&) = delete;
  X11Screens& operator=(const X11Screens&) = delete;

  Result<std::vector<MonitorArea>, std::string> list_monitors() override;
  Result<RgbaImage, std::string> capture_monitor(const MonitorArea& monitor) override;

  // Whether the last capture came through shared memory.
  bool used_shm() const;

 private:
  struct Connection;
  std::unique_ptr<Connection> c_;
};

}  // namespace quorvel::capture
