#pragma once
#include <cstdint>
#include <vector>

namespace quorvel::capture {

// 8-bit pixels row by row with no padding; `channels` is 4 (RGBA) for
// monitor images and 1 for the grey image of the hash.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t channels = 4;
  std::vector<std::uint8_t> pixels;

  static Image blank(std::uint32_t width, std::uint32_t height, std::uint32_t channels = 4) {
    return {width, height, channels,
            std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * channels)};
  }
  bool empty() const { return width == 0 || height == 0; }
  std::size_t row_bytes() const { return static_cast<std::size_t>(width) * channels; }
};

// What a monitor capture yields.
using RgbaImage = Image;

}  // namespace quorvel::capture
