#pragma once
// A WebP file decoded to RGBA, for checking what the agent encoded.
#include <webp/decode.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvel::test {

struct DecodedWebp {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // empty when the bytes are not a WebP picture
};

inline DecodedWebp decode_webp(const std::vector<std::uint8_t>& webp) {
  DecodedWebp d;
  std::uint8_t* p = WebPDecodeRGBA(webp.data(), webp.size(), &d.width, &d.height);
  if (p) {
    d.rgba.assign(p, p + std::size_t(d.width) * std::size_t(d.height) * 4);
    WebPFree(p);
  }
  return d;
}

}  // namespace quorvel::test
