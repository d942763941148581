#include "capture/perceptual_hash.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "capture/triangle_resize.hpp"

namespace quorvel::capture {
namespace {

constexpr std::uint32_t kFreq = 8;

// cos(pi * f * (2i + 1) / 64) for the 8 frequencies over the 32 positions;
// read-only once built, so every thread may share it.
using CosTable = std::array<std::array<double, kHashSide>, kFreq>;

const CosTable& cos_table() {
  static const CosTable table = [] {
    CosTable t{};
    for (std::uint32_t f = 0; f < kFreq; ++f) {
      for (std::uint32_t i = 0; i < kHashSide; ++i) {
        t[f][i] = std::cos(std::numbers::pi * f * (2.0 * i + 1.0) / (2.0 * kHashSide));
      }
    }
    return t;
  }();
  return table;
}

}  // namespace

Image to_grey(const Image& rgba) {
  Image grey = Image::blank(rgba.width, rgba.height, 1);
  const std::size_t n = static_cast<std::size_t>(rgba.width) * rgba.height;
  const std::uint8_t* p = rgba.pixels.data();
  for (std::size_t i = 0; i < n; ++i, p += 4) {
    grey.pixels[i] = static_cast<std::uint8_t>((2126u * p[0] + 7152u * p[1] + 722u * p[2]) / 10000u);
  }
  return grey;
}

HashGrey hash_grey(const Image& rgba) {
  HashGrey out{};
  if (rgba.empty()) return out;
  const Image small = resize_triangle(to_grey(rgba), kHashSide, kHashSide);
  std::copy(small.pixels.begin(), small.pixels.end(), out.begin());
  return out;
}

std::uint64_t perceptual_hash(const HashGrey& grey) {
  const CosTable& c = cos_table();
  // Rows first: each of the 32 rows against the 8 horizontal frequencies.
  std::array<std::array<double, kFreq>, kHashSide> rows{};
  for (std::uint32_t m = 0; m < kHashSide; ++m) {
    for (std::uint32_t v = 0; v < kFreq; ++v) {
      double sum = 0;
      for (std::uint32_t n = 0; n < kHashSide; ++n) sum += grey[m * kHashSide + n] * c[v][n];
      rows[m][v] = sum;
    }
  }
  std::array<double, kFreq * kFreq> coeff{};
  for (std::uint32_t u = 0; u < kFreq; ++u) {
    for (std::uint32_t v = 0; v < kFreq; ++v) {
      double sum = 0;
      for (std::uint32_t m = 0; m < kHashSide; ++m) sum += c[u][m] * rows[m][v];
      coeff[u * kFreq + v] = sum;
    }
  }
  // The DC term only says how bright the image is; it is left out.
  std::array<double, kFreq * kFreq - 1> ac{};
  std::copy(coeff.begin() + 1, coeff.end(), ac.begin());
  std::nth_element(ac.begin(), ac.begin() + 31, ac.end());
  const double median = ac[31];
  std::uint64_t hash = 0;
  for (std::uint32_t k = 1; k < kFreq * kFreq; ++k) {
    if (coeff[k] > median) hash |= std::uint64_t{1} << (63 - k);
  }
  return hash;
}

std::string phash_text(std::uint64_t hash) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) s[static_cast<std::size_t>(i)] = kDigits[hash & 15];
  return s;
}

}  // namespace quorvel::capture
