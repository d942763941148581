#include <gtest/gtest.h>

#include <string>

#include "capture/perceptual_hash.hpp"
#include "capture_test_images.hpp"

namespace quorvel::test {
namespace {

using capture::HashGrey;

// The same integer formulas as capture_phash_reference.py.
HashGrey lcg(std::uint32_t seed) {
  HashGrey g{};
  std::uint64_t x = seed;
  for (auto& v : g) {
    x = (x * 1103515245u + 12345u) % (1ull << 31);
    v = static_cast<std::uint8_t>((x >> 16) & 255);
  }
  return g;
}

template <typename F>
HashGrey formula(F f) {
  HashGrey g{};
  for (std::uint32_t m = 0; m < 32; ++m)
    for (std::uint32_t n = 0; n < 32; ++n) g[m * 32 + n] = static_cast<std::uint8_t>(f(m, n));
  return g;
}

TEST(PerceptualHash, MatchesTheIndependentReference) {
  // Expected values printed by tests/unit/capture_phash_reference.py.
  struct Case {
    const char* name;
    HashGrey grey;
    const char* hash;
  };
  const Case cases[] = {
      {"lcg1", lcg(1), "7741abf0c045e399"},
      {"lcg2", lcg(2), "72964e46d89d6178"},
      {"lcg77", lcg(77), "1ef74522625b62d1"},
      {"quadratic", formula([](std::uint32_t m, std::uint32_t n) { return (m * m * 3 + n * n * 5 + m * n * 7) % 251; }),
       "020a817f0196ffde"},
      {"blocks",
       formula([](std::uint32_t m, std::uint32_t n) { return (m / 8 + n / 4) % 3 == 0 ? 200u : 40 + m + n; }),
       "3c56fca9a85603a9"},
      {"diagonal", formula([](std::uint32_t m, std::uint32_t n) { return 4 * (m + 2 * n) % 256; }),
       "1937ad2baa2aaa2a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(capture::phash_text(capture::perceptual_hash(c.grey)), c.hash);
  }
}

TEST(PerceptualHash, TopBitIsNeverSetSoTheFirstDigitStaysBelowEight) {
  for (std::uint32_t seed = 0; seed < 300; ++seed) {
    const std::uint64_t h = capture::perceptual_hash(lcg(seed * 7919 + 3));
    ASSERT_EQ(h >> 63, 0u) << "seed " << seed;
    ASSERT_LE(capture::phash_text(h)[0], '7');
  }
}

TEST(PerceptualHash, TextIsSixteenLowerCaseDigits) {
  EXPECT_EQ(capture::phash_text(0), "0000000000000000");
  EXPECT_EQ(capture::phash_text(0x00ab0000000000cdull), "00ab0000000000cd");
  EXPECT_EQ(capture::phash_text(0x7fffffffffffffffull), "7fffffffffffffff");
}

TEST(PerceptualHash, GreyComesFromIntegerLuma) {
  struct Case {
    std::uint32_t rgb;
    std::uint8_t luma;
  };
  const Case cases[] = {
      {0xffffff, 255}, {0x000000, 0},  {0xff0000, 54},  // 2126 * 255 / 10000 = 54.2
      {0x00ff00, 182}, {0x0000ff, 18}, {0x808080, 128}, {0x0a141e, 18},  // (21260 + 143040 + 21660) / 10000
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rgb);
    const capture::Image grey = capture::to_grey(solid_image(1, 1, c.rgb));
    ASSERT_EQ(grey.channels, 1u);
    EXPECT_EQ(grey.pixels[0], c.luma);
  }
}

TEST(PerceptualHash, ImagesGoThroughThirtyTwoByThirtyTwoGrey) {
  // Already 32 x 32: the grey values are used as they are.
  const HashGrey values = lcg(5);
  const capture::Image img = rgba_image(32, 32, [&](std::uint32_t x, std::uint32_t y) {
    const std::uint32_t v = values[y * 32 + x];
    return v << 16 | v << 8 | v;
  });
  EXPECT_EQ(capture::hash_grey(img), values);
  EXPECT_EQ(capture::perceptual_hash(img), capture::perceptual_hash(values));

  // Empty: 32 x 32 zeros.
  EXPECT_EQ(capture::hash_grey(capture::Image{}), HashGrey{});

  // Larger images are shrunk: a left-dark, right-bright 4K frame gives a
  // left-dark, right-bright 32 x 32 grey.
  const capture::Image big = rgba_image(3840, 2160, [](std::uint32_t x, std::uint32_t) {
    return x < 1920 ? 0x101010u : 0xf0f0f0u;
  });
  const HashGrey g = capture::hash_grey(big);
  EXPECT_EQ(g[5 * 32 + 3], 0x10);
  EXPECT_EQ(g[20 * 32 + 28], 0xf0);
}

}  // namespace
}  // namespace quorvel::test
