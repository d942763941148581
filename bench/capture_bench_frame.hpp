#pragma once
// A synthetic 4K desktop for the capture benchmarks: a gradient wallpaper,
// windows with lines of "text", and a photo-like area. Encoder speed depends
// on content, so a flat colour would flatter every figure.
#include <cstdint>

#include "capture/rgba_image.hpp"

namespace quorvel::bench {

inline capture::RgbaImage desktop_frame(std::uint32_t w = 3840, std::uint32_t h = 2160) {
  capture::RgbaImage img = capture::RgbaImage::blank(w, h);
  std::uint32_t seed = 12345;
  const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = img.pixels.data() + (std::size_t(y) * w + x) * 4;
      p[0] = static_cast<std::uint8_t>(30 + x * 60 / w);
      p[1] = static_cast<std::uint8_t>(60 + y * 80 / h);
      p[2] = static_cast<std::uint8_t>(120 + (x + y) * 60 / (w + h));
      p[3] = 255;
    }
  }
  struct Window {
    std::uint32_t x, y, w, h;
  };
  const Window windows[] = {{200, 150, 1800, 1200}, {1500, 700, 2000, 1300}, {2900, 100, 800, 600}};
  for (const Window& win : windows) {
    for (std::uint32_t y = win.y; y < win.y + win.h && y < h; ++y) {
      for (std::uint32_t x = win.x; x < win.x + win.w && x < w; ++x) {
        std::uint8_t* p = img.pixels.data() + (std::size_t(y) * w + x) * 4;
        const std::uint32_t ly = (y - win.y) % 24, lx = x - win.x;
        // 16-pixel lines of glyph-like dark runs, a title bar on top.
        const bool title = y - win.y < 32;
        const bool ink = !title && ly >= 4 && ly < 18 && lx > 20 && (next() >> 28) < 6 && ((lx / 9) % 7) != 0;
        const std::uint8_t v = title ? 70 : ink ? 30 : 245;
        p[0] = p[1] = p[2] = v;
      }
    }
  }
  // Photo-like: smooth colour with fine noise.
  for (std::uint32_t y = 1400; y < 2100; ++y) {
    for (std::uint32_t x = 150; x < 1300; ++x) {
      std::uint8_t* p = img.pixels.data() + (std::size_t(y) * w + x) * 4;
      const std::uint32_t n = next() >> 28;
      p[0] = static_cast<std::uint8_t>((x * 3 + n) & 255);
      p[1] = static_cast<std::uint8_t>((y * 2 + x + n) & 255);
      p[2] = static_cast<std::uint8_t>((y + n * 3) & 255);
    }
  }
  return img;
}

}  // namespace quorvel::bench
