#pragma once
// A compositor's shared-memory frame (a wl_shm format, a stride, maybe
// upside down) as the pipeline's RGBA image.
#include <cstddef>
#include <cstdint>
#include <string>

#include "capture/rgba_image.hpp"
#include "util/result.hpp"

namespace quorvel::capture {

struct ShmFrameLayout {
  std::uint32_t format = 0;  // a wl_shm_format value
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t stride = 0;  // bytes from one row to the next
  bool y_invert = false;     // the first row in memory is the bottom one
};

// Whether shm_frame_to_rgba reads this format.
bool shm_format_supported(std::uint32_t format);

// The frame's pixels, opaque (a screen has no transparency, whatever the
// format's alpha byte holds). Fails on an unknown format or a buffer smaller
// than the layout says.
Result<RgbaImage, std::string> shm_frame_to_rgba(const std::uint8_t* data, std::size_t size,
                                                 const ShmFrameLayout& layout);

// "XRGB8888" and the like, or the number in hex, for error texts.
std::string shm_format_name(std::uint32_t format);

}  // namespace quorvel::capture
