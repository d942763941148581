#include <gtest/gtest.h>

#include <vector>

#include "capture/zpixmap.hpp"

namespace quorvel::test {
namespace {

using capture::PixelLayout;

TEST(ZPixmap, ServerLayoutsBecomeOpaqueRgba) {
  // Two pixels, (0x12, 0x34, 0x56) and (0xff, 0x80, 0x00), in each layout,
  // rows padded to `stride`; the second row repeats the first.
  struct Case {
    const char* name;
    PixelLayout layout;
    std::size_t stride;
    std::vector<std::uint8_t> row;
  };
  const Case cases[] = {
      {"32 bpp little-endian xRGB", {32, false, 0xff0000, 0xff00, 0xff}, 8,
       {0x56, 0x34, 0x12, 0x00, 0x00, 0x80, 0xff, 0x7f}},  // the padding byte is not alpha
      {"32 bpp big-endian xRGB", {32, true, 0xff0000, 0xff00, 0xff}, 8,
       {0x00, 0x12, 0x34, 0x56, 0x00, 0xff, 0x80, 0x00}},
      {"32 bpp little-endian xBGR", {32, false, 0xff, 0xff00, 0xff0000}, 8,
       {0x12, 0x34, 0x56, 0x00, 0xff, 0x80, 0x00, 0x00}},
      {"24 bpp packed, padded rows", {24, false, 0xff0000, 0xff00, 0xff}, 8,
       {0x56, 0x34, 0x12, 0x00, 0x80, 0xff, 0xee, 0xee}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> data = c.row;
    data.insert(data.end(), c.row.begin(), c.row.end());
    auto img = capture::zpixmap_to_rgba(data.data(), data.size(), 2, 2, c.stride, c.layout);
    ASSERT_TRUE(img.ok()) << img.error();
    const std::vector<std::uint8_t> row = {0x12, 0x34, 0x56, 255, 0xff, 0x80, 0x00, 255};
    std::vector<std::uint8_t> want = row;
    want.insert(want.end(), row.begin(), row.end());
    EXPECT_EQ(img->pixels, want);
  }
}

TEST(ZPixmap, SixteenBitColourIsScaledToFullRange) {
  // RGB 565: white and pure green.
  const std::vector<std::uint8_t> data = {0xff, 0xff, 0xe0, 0x07};
  auto img = capture::zpixmap_to_rgba(data.data(), data.size(), 2, 1, 4, {16, false, 0xf800, 0x07e0, 0x001f});
  ASSERT_TRUE(img.ok()) << img.error();
  EXPECT_EQ(img->pixels, (std::vector<std::uint8_t>{255, 255, 255, 255, 0, 255, 0, 255}));
}

TEST(ZPixmap, RefusesWhatItCannotRead) {
  const std::vector<std::uint8_t> data(12);
  EXPECT_FALSE(capture::zpixmap_to_rgba(data.data(), data.size(), 2, 2, 8, {}).ok()) << "short buffer";
  EXPECT_FALSE(capture::zpixmap_to_rgba(data.data(), data.size(), 1, 1, 4, {8, false, 0xe0, 0x1c, 0x03}).ok())
      << "8-bit pseudo colour";
}

}  // namespace
}  // namespace quorvel::test
