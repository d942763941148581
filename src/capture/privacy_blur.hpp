#pragma once
#include "capture/rgba_image.hpp"

namespace quorvel::capture {

inline constexpr double kPrivacyBlurSigma = 4.0;

// Blurs a screenshot beyond recognition at a cost that does not grow with the
// sigma: shrink to an eighth with the triangle filter, Gaussian-blur the small
// image, enlarge it back to the original size. The result reuses the input's
// memory: a 4K frame is 33 MB, and fresh pages are not free.
Image privacy_blur(Image in);

}  // namespace quorvel::capture
