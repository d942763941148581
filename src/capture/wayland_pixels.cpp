#include "capture/wayland_pixels.hpp"

#include <wayland-client-protocol.h>

#include <cstdio>
#include <cstring>

namespace quorvel::capture {
namespace {

// Formats of 8 bits a channel: where red, green and blue sit in a pixel's
// bytes. DRM's names read from the most significant bit of a little-endian
// word, so XRGB8888 is B, G, R, X in memory.
struct ByteFormat {
  std::uint32_t format;
  const char* name;
  std::uint32_t bytes;
  std::uint8_t r, g, b;
};
constexpr ByteFormat kByteFormats[] = {
    {WL_SHM_FORMAT_XRGB8888, "XRGB8888", 4, 2, 1, 0}, {WL_SHM_FORMAT_ARGB8888, "ARGB8888", 4, 2, 1, 0},
    {WL_SHM_FORMAT_XBGR8888, "XBGR8888", 4, 0, 1, 2}, {WL_SHM_FORMAT_ABGR8888, "ABGR8888", 4, 0, 1, 2},
    {WL_SHM_FORMAT_RGBX8888, "RGBX8888", 4, 3, 2, 1}, {WL_SHM_FORMAT_RGBA8888, "RGBA8888", 4, 3, 2, 1},
    {WL_SHM_FORMAT_BGRX8888, "BGRX8888", 4, 1, 2, 3}, {WL_SHM_FORMAT_BGRA8888, "BGRA8888", 4, 1, 2, 3},
    {WL_SHM_FORMAT_RGB888, "RGB888", 3, 2, 1, 0},     {WL_SHM_FORMAT_BGR888, "BGR888", 3, 0, 1, 2},
};

// Ten bits a channel in a little-endian word; `red_low` when red holds the
// lowest bits (the xBGR order).
struct WideFormat {
  std::uint32_t format;
  const char* name;
  bool red_low;
};
constexpr WideFormat kWideFormats[] = {
    {WL_SHM_FORMAT_XRGB2101010, "XRGB2101010", false},
    {WL_SHM_FORMAT_ARGB2101010, "ARGB2101010", false},
    {WL_SHM_FORMAT_XBGR2101010, "XBGR2101010", true},
    {WL_SHM_FORMAT_ABGR2101010, "ABGR2101010", true},
};

const ByteFormat* byte_format(std::uint32_t format) {
  for (const auto& f : kByteFormats) {
    if (f.format == format) return &f;
  }
  return nullptr;
}

const WideFormat* wide_format(std::uint32_t format) {
  for (const auto& f : kWideFormats) {
    if (f.format == format) return &f;
  }
  return nullptr;
}

void convert_row(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width, const ByteFormat& f) {
  for (std::uint32_t x = 0; x < width; ++x, src += f.bytes, dst += 4) {
    dst[0] = src[f.r];
    dst[1] = src[f.g];
    dst[2] = src[f.b];
    dst[3] = 255;
  }
}

void convert_row(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width, const WideFormat& f) {
  for (std::uint32_t x = 0; x < width; ++x, src += 4, dst += 4) {
    const std::uint32_t v = std::uint32_t{src[0]} | std::uint32_t{src[1]} << 8 | std::uint32_t{src[2]} << 16 |
                            std::uint32_t{src[3]} << 24;
    const auto low = static_cast<std::uint8_t>((v >> 2) & 0xff);
    const auto mid = static_cast<std::uint8_t>((v >> 12) & 0xff);
    const auto high = static_cast<std::uint8_t>((v >> 22) & 0xff);
    dst[0] = f.red_low ? low : high;
    dst[1] = mid;
    dst[2] = f.red_low ? high : low;
    dst[3] = 255;
  }
}

template <typename Format>
RgbaImage convert(const std::uint8_t* data, const ShmFrameLayout& l, const Format& f) {
  RgbaImage image = RgbaImage::blank(l.width, l.height);
  for (std::uint32_t y = 0; y < l.height; ++y) {
    const std::uint32_t from = l.y_invert ? l.height - 1 - y : y;
    convert_row(data + std::size_t{from} * l.stride, image.pixels.data() + y * image.row_bytes(), l.width, f);
  }
  return image;
}

}  // namespace

bool shm_format_supported(std::uint32_t format) { return byte_format(format) || wide_format(format); }

std::string shm_format_name(std::uint32_t format) {
  if (const auto* f = byte_format(format)) return f->name;
  if (const auto* f = wide_format(format)) return f->name;
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08x", format);
  return hex;
}

Result<RgbaImage, std::string> shm_frame_to_rgba(const std::uint8_t* data, std::size_t size,
                                                 const ShmFrameLayout& l) {
  const ByteFormat* bytes = byte_format(l.format);
  const WideFormat* wide = wide_format(l.format);
  if (!bytes && !wide) return Err{"the compositor's pixel format " + shm_format_name(l.format) + " is not supported"};
  const std::uint64_t row = std::uint64_t{l.width} * (bytes ? bytes->bytes : 4);
  const std::uint64_t needed = l.height == 0 ? 0 : std::uint64_t{l.stride} * (l.height - 1) + row;
  if (l.width == 0 || l.height == 0 || l.stride < row || needed > size) {
    return Err{"the compositor's frame of " + std::to_string(l.width) + "x" + std::to_string(l.height) +
               " with stride " + std::to_string(l.stride) + " does not fit its buffer of " + std::to_string(size) +
               " bytes"};
  }
  return bytes ? convert(data, l, *bytes) : convert(data, l, *wide);
}

}  // namespace quorvel::capture
