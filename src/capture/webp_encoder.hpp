#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "capture/rgba_image.hpp"
#include "util/result.hpp"

namespace quorvel::capture {

struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const ImageSize&) const = default;
};

struct EncodedWebp {
  std::vector<std::uint8_t> bytes;
  ImageSize size;  // after the width limit
};

// The size an image is encoded at: wider than the limit, it is scaled to the
// limit with the height rounded half away from zero (at least 1); otherwise
// it keeps its size. The height alone is never limited.
ImageSize size_within_width(ImageSize image, std::uint32_t width_limit);

// Lossy WebP of an RGBA image at `quality` (0-100), resized first when wider
// than `width_limit`. Fails with "webp encoding failed: " and libwebp's error name.
Result<EncodedWebp, std::string> encode_webp(const Image& rgba, std::uint32_t width_limit, int quality);

}  // namespace quorvel::capture
