#pragma once
#include <vector>

#include "capture/rgba_image.hpp"

namespace quorvel::capture {

// Resizes with the triangle (linear) filter, stretched when shrinking so that
// every input pixel counts. Any channel count; a size already right is copied.
// `storage` may lend memory for the result (see filter_vertical).
Image resize_triangle(const Image& in, std::uint32_t width, std::uint32_t height,
                      std::vector<std::uint8_t> storage = {});

}  // namespace quorvel::capture
