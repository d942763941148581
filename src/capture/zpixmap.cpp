#include "capture/zpixmap.hpp"

#include <bit>

namespace quorvel::capture {
namespace {

struct Channel {
  std::uint32_t mask;
  int shift;
  int bits;
  std::uint8_t scale(std::uint32_t pixel) const {
    const std::uint32_t v = (pixel & mask) >> shift;
    if (bits >= 8) return static_cast<std::uint8_t>(v >> (bits - 8));
    return static_cast<std::uint8_t>(v * 255u / ((1u << bits) - 1u));
  }
};

Channel channel(std::uint32_t mask) {
  return {mask, std::countr_zero(mask), std::popcount(mask)};
}

std::uint32_t read_pixel(const std::uint8_t* p, std::uint32_t bytes, bool msb_first) {
  std::uint32_t v = 0;
  for (std::uint32_t i = 0; i < bytes; ++i) {
    const std::uint32_t b = p[i];
    v |= msb_first ? b << (8 * (bytes - 1 - i)) : b << (8 * i);
  }
  return v;
}

// The common case on every X server we meet: little-endian 0x00RRGGBB.
void convert_bgrx(const std::uint8_t* data, std::uint32_t width, std::uint32_t height, std::size_t stride,
                  RgbaImage& out) {
  std::uint8_t* dst = out.pixels.data();
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* src = data + y * stride;
    for (std::uint32_t x = 0; x < width; ++x, src += 4, dst += 4) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
      dst[3] = 255;
    }
  }
}

}  // namespace

Result<RgbaImage, std::string> zpixmap_to_rgba(const std::uint8_t* data, std::size_t size, std::uint32_t width,
                                               std::uint32_t height, std::size_t stride, const PixelLayout& layout) {
  const std::uint32_t bpp = layout.bits_per_pixel;
  if (bpp != 16 && bpp != 24 && bpp != 32) {
    return Err{"unsupported pixel format of " + std::to_string(bpp) + " bits per pixel"};
  }
  if (layout.red_mask == 0 || layout.green_mask == 0 || layout.blue_mask == 0) {
    return Err{std::string("unsupported visual without colour masks")};
  }
  const std::uint32_t bytes = bpp / 8;
  if (height > 0 && (stride < static_cast<std::size_t>(width) * bytes || size < stride * (height - 1) + width * bytes)) {
    return Err{std::string("the server sent fewer pixels than asked for")};
  }
  RgbaImage out = RgbaImage::blank(width, height);
  if (bpp == 32 && !layout.msb_first && layout.red_mask == 0xff0000 && layout.green_mask == 0xff00 &&
      layout.blue_mask == 0xff) {
    convert_bgrx(data, width, height, stride, out);
    return out;
  }
  const Channel r = channel(layout.red_mask), g = channel(layout.green_mask), b = channel(layout.blue_mask);
  std::uint8_t* dst = out.pixels.data();
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* src = data + y * stride;
    for (std::uint32_t x = 0; x < width; ++x, src += bytes, dst += 4) {
      const std::uint32_t p = read_pixel(src, bytes, layout.msb_first);
      dst[0] = r.scale(p);
      dst[1] = g.scale(p);
      dst[2] = b.scale(p);
      dst[3] = 255;
    }
  }
  return out;
}

}  // namespace quorvel::capture
