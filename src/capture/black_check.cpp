#include "capture/black_check.hpp"

#include <array>
#include <bit>
#include <cstring>

namespace quorvel::capture {
namespace {

bool any_colour(const std::uint8_t* p, std::size_t pixels) {
  // Eight pixels per step: OR them, then look at the colour bytes only.
  constexpr auto kColour =
      std::bit_cast<std::uint64_t>(std::array<std::uint8_t, 8>{0xff, 0xff, 0xff, 0, 0xff, 0xff, 0xff, 0});
  std::size_t i = 0;
  for (; i + 8 <= pixels; i += 8) {
    std::uint64_t w[4];
    std::memcpy(w, p + i * 4, sizeof w);
    if (((w[0] | w[1] | w[2] | w[3]) & kColour) != 0) return true;
  }
  for (; i < pixels; ++i) {
    if ((p[i * 4] | p[i * 4 + 1] | p[i * 4 + 2]) != 0) return true;
  }
  return false;
}

}  // namespace

bool has_non_black_pixel(const std::vector<RgbaImage>& images) {
  for (const auto& img : images) {
    if (any_colour(img.pixels.data(), static_cast<std::size_t>(img.width) * img.height)) return true;
  }
  return false;
}

}  // namespace quorvel::capture
