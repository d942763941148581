#include <gtest/gtest.h>

#include "capture/base64.hpp"
#include "capture/webp_encoder.hpp"
#include "capture_test_images.hpp"
#include "support/webp_decode.hpp"

namespace quorvel::test {
namespace {

using capture::ImageSize;

TEST(WebpEncoder, WidthLimitKeepsTheAspectAndRoundsHalfAwayFromZero) {
  struct Case {
    ImageSize in;
    std::uint32_t limit;
    ImageSize out;
  };
  const Case cases[] = {
      {{3840, 2160}, 1600, {1600, 900}},  {{3840, 2160}, 360, {360, 203}},  // 202.5
      {{1000, 3000}, 1600, {1000, 3000}}, {{1000, 3000}, 360, {360, 1080}},
      {{1600, 900}, 1600, {1600, 900}},   {{1601, 1}, 1600, {1600, 1}},    // 0.9994, at least 1
      {{5000, 1}, 360, {360, 1}},         {{2560, 1080}, 360, {360, 152}},  // 151.875
      {{1366, 768}, 360, {360, 202}},  // 202.4
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in.width << "x" << c.in.height << " limit " << c.limit);
    EXPECT_EQ(capture::size_within_width(c.in, c.limit), c.out);
  }
}

TEST(WebpEncoder, EncodesAtTheLimitedSizeAndDecodesBack) {
  const capture::Image img = rgba_image(1920, 1080, [](std::uint32_t x, std::uint32_t) {
    return x < 960 ? 0xc03020u : 0x2040c0u;
  });
  auto enc = capture::encode_webp(img, 1600, 75);
  ASSERT_TRUE(enc.ok()) << enc.error();
  EXPECT_EQ(enc->size, (ImageSize{1600, 900}));
  const DecodedWebp d = decode_webp(enc->bytes);
  ASSERT_EQ(d.width, 1600);
  ASSERT_EQ(d.height, 900);
  const std::uint8_t* left = &d.rgba[(450 * 1600 + 200) * 4];
  const std::uint8_t* right = &d.rgba[(450 * 1600 + 1400) * 4];
  EXPECT_NEAR(left[0], 0xc0, 12);
  EXPECT_NEAR(left[2], 0x20, 12);
  EXPECT_NEAR(right[0], 0x20, 12);
  EXPECT_NEAR(right[2], 0xc0, 12);
  EXPECT_EQ(left[3], 255) << "an opaque capture stays opaque";
}

TEST(WebpEncoder, QualityIsPassedToTheEncoder) {
  const capture::Image noisy = rgba_image(320, 200, [](std::uint32_t x, std::uint32_t y) {
    return (x * 2654435761u ^ y * 40503u) & 0xffffffu;
  });
  auto low = capture::encode_webp(noisy, 360, 20);
  auto high = capture::encode_webp(noisy, 360, 95);
  ASSERT_TRUE(low.ok() && high.ok());
  EXPECT_LT(low->bytes.size() * 2, high->bytes.size());
}

TEST(WebpEncoder, FailuresCarryTheEncodersErrorName) {
  // libwebp refuses sides above 16383 and empty pictures.
  auto tall = capture::encode_webp(solid_image(1, 20000, 0xffffff), 1600, 75);
  ASSERT_FALSE(tall.ok());
  EXPECT_EQ(tall.error(), "webp encoding failed: VP8_ENC_ERROR_BAD_DIMENSION");
  auto empty = capture::encode_webp(capture::Image{}, 1600, 75);
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error(), "webp encoding failed: VP8_ENC_ERROR_BAD_DIMENSION");
}

TEST(Base64, StandardAlphabetWithPadding) {
  struct Case {
    std::vector<std::uint8_t> in;
    const char* out;
  };
  const auto bytes = [](std::string s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
  const Case cases[] = {
      {bytes(""), ""},          {bytes("f"), "Zg=="},         {bytes("fo"), "Zm8="},
      {bytes("foo"), "Zm9v"},   {bytes("foob"), "Zm9vYg=="},  {bytes("fooba"), "Zm9vYmE="},
      {bytes("foobar"), "Zm9vYmFy"}, {{0xfb, 0xff, 0xbf}, "+/+/"}, {{0x00, 0x00}, "AAA="},
  };
  for (const Case& c : cases) EXPECT_EQ(capture::base64_encode(c.in), c.out);
}

}  // namespace
}  // namespace quorvel::test
