#include "capture/portal_layout.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quorvel::capture {
namespace {

struct Box {
  std::int64_t x0, y0, x1, y1;
};

Box bounding_box(const std::vector<MonitorArea>& layout) {
  Box b{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
  for (const MonitorArea& m : layout) {
    b.x0 = std::min<std::int64_t>(b.x0, m.x);
    b.y0 = std::min<std::int64_t>(b.y0, m.y);
    b.x1 = std::max<std::int64_t>(b.x1, std::int64_t{m.x} + m.width);
    b.y1 = std::max<std::int64_t>(b.y1, std::int64_t{m.y} + m.height);
  }
  return b;
}

std::string size_text(std::int64_t w, std::int64_t h) { return std::to_string(w) + "x" + std::to_string(h); }

}  // namespace

Result<RgbaImage, std::string> cut_from_desktop(const RgbaImage& desktop, const std::vector<MonitorArea>& layout,
                                                const MonitorArea& monitor) {
  if (layout.empty() || monitor.width == 0 || monitor.height == 0 || desktop.empty()) {
    return Err{"output " + monitor.name + " has no area on the portal's image"};
  }
  const Box box = bounding_box(layout);
  const double sx = static_cast<double>(desktop.width) / static_cast<double>(box.x1 - box.x0);
  const double sy = static_cast<double>(desktop.height) / static_cast<double>(box.y1 - box.y0);
  // One scale for both directions, give or take a rounded pixel: anything
  // else is an image of some other layout, and cutting it would mislabel
  // the monitors.
  const double rounding = 2.0 / static_cast<double>(std::min(box.x1 - box.x0, box.y1 - box.y0));
  if (std::abs(sx - sy) > std::max(sx, sy) * rounding + 1e-9) {
    return Err{"the screenshot portal's image is " + size_text(desktop.width, desktop.height) +
               ", which does not match the outputs' layout of " + size_text(box.x1 - box.x0, box.y1 - box.y0)};
  }
  const auto scaled = [](std::int64_t v, double s, std::uint32_t limit) {
    return std::clamp<std::int64_t>(std::llround(static_cast<double>(v) * s), 0, limit);
  };
  const std::int64_t x0 = scaled(monitor.x - box.x0, sx, desktop.width);
  const std::int64_t y0 = scaled(monitor.y - box.y0, sy, desktop.height);
  const std::int64_t x1 = scaled(std::int64_t{monitor.x} + monitor.width - box.x0, sx, desktop.width);
  const std::int64_t y1 = scaled(std::int64_t{monitor.y} + monitor.height - box.y0, sy, desktop.height);
  if (x1 <= x0 || y1 <= y0) return Err{"output " + monitor.name + " has no area on the portal's image"};

  RgbaImage part = RgbaImage::blank(static_cast<std::uint32_t>(x1 - x0), static_cast<std::uint32_t>(y1 - y0));
  for (std::int64_t y = y0; y < y1; ++y) {
    std::memcpy(part.pixels.data() + static_cast<std::size_t>(y - y0) * part.row_bytes(),
                desktop.pixels.data() + static_cast<std::size_t>(y) * desktop.row_bytes() +
                    static_cast<std::size_t>(x0) * 4,
                part.row_bytes());
  }
  return part;
}

}  // namespace quorvel::capture
