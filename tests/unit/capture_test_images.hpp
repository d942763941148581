#pragma once
// Synthetic monitor images for the capture tests.
#include <cstdint>
#include <functional>

#include "capture/rgba_image.hpp"

namespace quorvel::test {

// An RGBA image whose every pixel is fill(x, y) = 0xRRGGBB, opaque.
inline capture::Image rgba_image(std::uint32_t w, std::uint32_t h,
                                 const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& fill) {
  capture::Image img = capture::Image::blank(w, h);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint32_t rgb = fill(x, y);
      std::uint8_t* p = img.pixels.data() + (static_cast<std::size_t>(y) * w + x) * 4;
      p[0] = static_cast<std::uint8_t>(rgb >> 16);
      p[1] = static_cast<std::uint8_t>(rgb >> 8);
      p[2] = static_cast<std::uint8_t>(rgb);
      p[3] = 255;
    }
  }
  return img;
}

inline capture::Image solid_image(std::uint32_t w, std::uint32_t h, std::uint32_t rgb) {
  return rgba_image(w, h, [rgb](std::uint32_t, std::uint32_t) { return rgb; });
}

// Black and white squares of `cell` pixels.
inline capture::Image checkerboard(std::uint32_t w, std::uint32_t h, std::uint32_t cell) {
  return rgba_image(w, h, [cell](std::uint32_t x, std::uint32_t y) {
    return ((x / cell + y / cell) % 2) ? 0xffffffu : 0u;
  });
}

inline const std::uint8_t* pixel(const capture::Image& img, std::uint32_t x, std::uint32_t y) {
  return img.pixels.data() + (static_cast<std::size_t>(y) * img.width + x) * img.channels;
}

}  // namespace quorvel::test
