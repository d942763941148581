#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "capture/gaussian_blur.hpp"
#include "capture/privacy_blur.hpp"
#include "capture/triangle_resize.hpp"
#include "capture_test_images.hpp"

namespace quorvel::test {
namespace {

using capture::Image;

// Straightforward floating-point one-dimensional filter with the same
// geometry: output i centred on input (i + 0.5) * in / out, the kernel
// stretched by in / out when shrinking, cut at the edges and renormalised.
std::vector<std::vector<double>> weights(std::uint32_t in, std::uint32_t out, double support,
                                         double (*kernel)(double, double), double param) {
  std::vector<std::vector<double>> w(out, std::vector<double>(in, 0.0));
  const double ratio = double(in) / out, scale = std::max(ratio, 1.0);
  for (std::uint32_t i = 0; i < out; ++i) {
    const double c = (i + 0.5) * ratio;
    double sum = 0;
    for (std::uint32_t j = 0; j < in; ++j) {
      const double d = (j + 0.5 - c) / scale;
      if (std::fabs(d) <= support) sum += w[i][j] = kernel(d, param);
    }
    for (double& v : w[i]) v /= sum;
  }
  return w;
}

double tri(double x, double) { return std::max(0.0, 1.0 - std::fabs(x)); }
double gauss(double x, double sigma) { return std::exp(-x * x / (2 * sigma * sigma)); }

// Applies column weights then row weights in doubles, rounding only at the end.
std::vector<double> reference(const Image& in, const std::vector<std::vector<double>>& wx,
                              const std::vector<std::vector<double>>& wy) {
  const std::size_t ow = wx.size(), oh = wy.size(), ch = in.channels;
  std::vector<double> cols(in.width * oh * ch, 0.0);
  for (std::size_t y = 0; y < oh; ++y)
    for (std::size_t x = 0; x < in.width; ++x)
      for (std::size_t c = 0; c < ch; ++c)
        for (std::size_t j = 0; j < in.height; ++j)
          cols[(y * in.width + x) * ch + c] += wy[y][j] * in.pixels[(j * in.width + x) * ch + c];
  std::vector<double> out(ow * oh * ch, 0.0);
  for (std::size_t y = 0; y < oh; ++y)
    for (std::size_t x = 0; x < ow; ++x)
      for (std::size_t c = 0; c < ch; ++c)
        for (std::size_t j = 0; j < in.width; ++j)
          out[(y * ow + x) * ch + c] += wx[x][j] * cols[(y * in.width + j) * ch + c];
  return out;
}

int worst_difference(const Image& got, const std::vector<double>& want) {
  int worst = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    worst = std::max(worst, std::abs(int(got.pixels[i]) - int(std::lround(want[i]))));
  }
  return worst;
}

Image pattern(std::uint32_t w, std::uint32_t h) {
  return rgba_image(w, h, [](std::uint32_t x, std::uint32_t y) {
    return ((x * 37 + y * 11) % 256) << 16 | ((x * y * 5) % 256) << 8 | ((x ^ y) * 13 % 256);
  });
}

TEST(TriangleResize, MatchesAFloatingPointTriangleFilter) {
  struct Case {
    std::uint32_t w, h, ow, oh;
  };
  const Case cases[] = {
      {64, 48, 27, 20},  // shrink by a fraction
      {40, 30, 5, 3},    // shrink by 8 as the blur does
      {5, 7, 1, 1},      // down to a single pixel
      {6, 4, 23, 17},    // enlarge
      {30, 9, 12, 40},   // narrower and taller
      {33, 20, 33, 7},   // height only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " -> " << c.ow << "x" << c.oh);
    const Image in = pattern(c.w, c.h);
    const Image out = capture::resize_triangle(in, c.ow, c.oh);
    ASSERT_EQ(out.width, c.ow);
    ASSERT_EQ(out.height, c.oh);
    ASSERT_EQ(out.pixels.size(), std::size_t{c.ow} * c.oh * 4);
    // Fixed-point weights and one rounding between the passes.
    EXPECT_LE(worst_difference(out, reference(in, weights(c.w, c.ow, 1.0, tri, 0), weights(c.h, c.oh, 1.0, tri, 0))), 2);
  }
}

TEST(TriangleResize, FlatStaysFlatAndSameSizeIsUntouched) {
  const Image flat = solid_image(3840, 2160, 0x3366ff);
  const Image small = capture::resize_triangle(flat, 1600, 900);
  for (std::size_t i = 0; i < small.pixels.size(); i += 4) {
    ASSERT_EQ(small.pixels[i], 0x33);
    ASSERT_EQ(small.pixels[i + 1], 0x66);
    ASSERT_EQ(small.pixels[i + 2], 0xff);
    ASSERT_EQ(small.pixels[i + 3], 255);
  }
  const Image in = pattern(17, 9);
  EXPECT_EQ(capture::resize_triangle(in, 17, 9).pixels, in.pixels);
}

TEST(TriangleResize, GreyImagesAndEmptyInput) {
  Image grey = Image::blank(64, 64, 1);
  for (std::size_t i = 0; i < grey.pixels.size(); ++i) grey.pixels[i] = static_cast<std::uint8_t>(i % 64 * 4);
  const Image out = capture::resize_triangle(grey, 32, 32);
  ASSERT_EQ(out.channels, 1u);
  EXPECT_LE(worst_difference(out, reference(grey, weights(64, 32, 1.0, tri, 0), weights(64, 32, 1.0, tri, 0))), 2);

  const Image none = capture::resize_triangle(Image::blank(0, 0), 32, 32);
  EXPECT_EQ(none.pixels, std::vector<std::uint8_t>(32 * 32 * 4, 0));
}

TEST(GaussianBlur, MatchesAFloatingPointBlurCutAtTwoSigma) {
  for (auto [w, h] : {std::pair{40u, 30u}, std::pair{7u, 19u}, std::pair{1u, 1u}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    const Image in = pattern(w, h);
    const Image out = capture::gaussian_blur(in, 4.0);
    ASSERT_EQ(out.width, w);
    ASSERT_EQ(out.height, h);
    EXPECT_LE(worst_difference(out, reference(in, weights(w, w, 8.0, gauss, 4.0), weights(h, h, 8.0, gauss, 4.0))), 2);
  }
}

TEST(PrivacyBlur, KeepsTheSizeAndWipesOutDetail) {
  struct Case {
    std::uint32_t w, h;
  };
  // 5 wide shrinks to 1 pixel across; 3 x 2 to a single pixel.
  for (const Case c : {Case{640, 400}, Case{5, 300}, Case{3, 2}, Case{9, 17}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    const Image in = checkerboard(c.w, c.h, 1);
    const Image out = capture::privacy_blur(in);
    ASSERT_EQ(out.width, c.w);
    ASSERT_EQ(out.height, c.h);
    ASSERT_EQ(out.pixels.size(), in.pixels.size());
    // Alternating black and white pixels average out to mid grey everywhere.
    for (std::size_t i = 0; i < out.pixels.size(); i += 4) {
      ASSERT_NEAR(out.pixels[i], 128, 40) << "pixel " << i / 4;
      ASSERT_EQ(out.pixels[i + 3], 255);
    }
  }
}

TEST(PrivacyBlur, TextSizedShapesAreGone) {
  // A black page with one white 12 x 6 block, about the size of a word.
  const Image in = rgba_image(400, 240, [](std::uint32_t x, std::uint32_t y) {
    return (x >= 200 && x < 212 && y >= 120 && y < 126) ? 0xffffffu : 0u;
  });
  const Image out = capture::privacy_blur(in);
  int peak = 0;
  long spread = 0;
  for (std::size_t i = 0; i < out.pixels.size(); i += 4) {
    peak = std::max<int>(peak, out.pixels[i]);
    spread += out.pixels[i] > 0;
  }
  EXPECT_LT(peak, 40) << "the block must be smeared far below white";
  EXPECT_GT(spread, 12 * 6 * 20) << "and over far more pixels than it had";
}

}  // namespace
}  // namespace quorvel::test
