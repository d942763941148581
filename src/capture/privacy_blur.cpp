#include "capture/privacy_blur.hpp"

#include <algorithm>

#include "capture/gaussian_blur.hpp"
#include "capture/triangle_resize.hpp"

namespace quorvel::capture {

Image privacy_blur(Image in) {
  if (in.empty()) return in;
  const std::uint32_t small_w = std::max<std::uint32_t>(1, in.width / 8);
  const std::uint32_t small_h = std::max<std::uint32_t>(1, in.height / 8);
  const Image small = gaussian_blur(resize_triangle(in, small_w, small_h), kPrivacyBlurSigma);
  return resize_triangle(small, in.width, in.height, std::move(in.pixels));
}

}  // namespace quorvel::capture
