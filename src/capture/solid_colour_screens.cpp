#include "capture/solid_colour_screens.hpp"

namespace quorvel::capture {

SolidColourScreens::SolidColourScreens(std::vector<SolidMonitor> monitors, std::optional<std::string> failure)
    : monitors_(std::move(monitors)), failure_(std::move(failure)) {}

Result<std::vector<MonitorArea>, std::string> SolidColourScreens::list_monitors() {
  std::vector<MonitorArea> areas;
  std::int32_t x = 0;
  for (std::size_t i = 0; i < monitors_.size(); ++i) {
    const SolidMonitor& m = monitors_[i];
    areas.push_back({i, std::to_string(i), x, 0, m.width, m.height});
    x += static_cast<std::int32_t>(m.width);
  }
  return areas;
}

Result<RgbaImage, std::string> SolidColourScreens::capture_monitor(const MonitorArea& area) {
  if (failure_) return Err{*failure_};
  if (area.index >= monitors_.size()) return Err{std::string("no such monitor")};
  const SolidMonitor& m = monitors_[area.index];
  RgbaImage image = RgbaImage::blank(m.width, m.height);
  const std::uint8_t px[4] = {static_cast<std::uint8_t>(m.rgb >> 16), static_cast<std::uint8_t>(m.rgb >> 8),
                              static_cast<std::uint8_t>(m.rgb), 255};
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    image.pixels[i] = px[0];
    image.pixels[i + 1] = px[1];
    image.pixels[i + 2] = px[2];
    image.pixels[i + 3] = px[3];
  }
  return image;
}

}  // namespace quorvel::capture
