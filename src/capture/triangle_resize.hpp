#pragma once
#include "capture/rgba_image.hpp"

namespace quorvel::capture {

// Resizes with the triangle (linear) filter, stretched when shrinking so that
// every input pixel counts. Any channel count; a size already right is copied.
Image resize_triangle(const Image& in, std::uint32_t width, std::uint32_t height);

}  // namespace quorvel::capture
