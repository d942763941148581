#pragma once
#include "capture/rgba_image.hpp"

namespace quorvel::capture {

// Gaussian blur with the given sigma, the kernel cut at 2 * sigma; vertical
// pass first, then horizontal. Near the edges the kernel is cut and
// renormalised rather than reading past the image.
Image gaussian_blur(const Image& in, double sigma);

}  // namespace quorvel::capture
