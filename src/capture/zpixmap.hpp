#pragma once
// X servers hand out images in their own pixel layout; the pipeline wants RGBA.
#include <cstddef>
#include <cstdint>
#include <string>

#include "capture/rgba_image.hpp"
#include "util/result.hpp"

namespace quorvel::capture {

struct PixelLayout {
  std::uint32_t bits_per_pixel = 32;
  bool msb_first = false;  // the server's image byte order
  std::uint32_t red_mask = 0xff0000;
  std::uint32_t green_mask = 0x00ff00;
  std::uint32_t blue_mask = 0x0000ff;
};

// Converts a ZPixmap image whose rows lie `stride` bytes apart into RGBA with
// opaque alpha (the padding byte of 32-bit pixels is not alpha).
Result<RgbaImage, std::string> zpixmap_to_rgba(const std::uint8_t* data, std::size_t size, std::uint32_t width,
                                               std::uint32_t height, std::size_t stride, const PixelLayout& layout);

}  // namespace quorvel::capture
