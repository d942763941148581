#pragma once
#include <vector>

#include "capture/rgba_image.hpp"

namespace quorvel::capture {

inline constexpr const char* kAllBlackText = "every captured pixel was black";

// True when some pixel of some image has a red, green or blue byte that is
// not 0; alpha does not count. A blocked capture often yields black frames.
bool has_non_black_pixel(const std::vector<RgbaImage>& images);

}  // namespace quorvel::capture
