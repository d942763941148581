#pragma once
// What a screen-capture backend offers: the monitors, and one monitor's image.
#include <cstdint>
#include <string>
#include <vector>

#include "capture/rgba_image.hpp"
#include "util/result.hpp"

namespace quorvel::capture {

struct MonitorArea {
  std::size_t index = 0;  // position in the backend's list
  std::string name;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

class ScreenSource {
 public:
  virtual ~ScreenSource() = default;
  // In the backend's own order; errors are the backend's text.
  virtual Result<std::vector<MonitorArea>, std::string> list_monitors() = 0;
  // An RGBA image of the monitor; errors are the backend's text.
  virtual Result<RgbaImage, std::string> capture_monitor(const MonitorArea& monitor) = 0;
};

}  // namespace quorvel::capture
