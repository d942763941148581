#include "capture/separable_filter.hpp"

#include <algorithm>

namespace quorvel::capture {
namespace {

constexpr std::int32_t kHalf = 1 << (kWeightBits - 1);

inline std::uint8_t to_byte(std::int32_t acc) {
  return static_cast<std::uint8_t>(std::min(acc >> kWeightBits, 255));
}

template <int C>
void horizontal_rows(const Image& in, const FilterBank& bank, Image& out) {
  const std::size_t in_row = in.row_bytes();
  const std::size_t out_row = out.row_bytes();
  for (std::uint32_t y = 0; y < in.height; ++y) {
    const std::uint8_t* src = in.pixels.data() + y * in_row;
    std::uint8_t* dst = out.pixels.data() + y * out_row;
    for (std::uint32_t x = 0; x < bank.out_size; ++x) {
      const std::uint8_t* p = src + static_cast<std::size_t>(bank.first[x]) * C;
      const std::int32_t* w = bank.weights.data() + static_cast<std::size_t>(x) * bank.stride;
      std::int32_t acc[C];
      for (int c = 0; c < C; ++c) acc[c] = kHalf;
      for (std::uint32_t t = 0; t < bank.count[x]; ++t, p += C) {
        for (int c = 0; c < C; ++c) acc[c] += p[c] * w[t];
      }
      for (int c = 0; c < C; ++c) dst[static_cast<std::size_t>(x) * C + c] = to_byte(acc[c]);
    }
  }
}

}  // namespace

Image filter_horizontal(const Image& in, const FilterBank& bank) {
  Image out = Image::blank(bank.out_size, in.height, in.channels);
  if (out.empty()) return out;
  if (in.channels == 4) horizontal_rows<4>(in, bank, out);
  else if (in.channels == 3) horizontal_rows<3>(in, bank, out);
  else horizontal_rows<1>(in, bank, out);
  return out;
}

Image filter_vertical(const Image& in, const FilterBank& bank) {
  Image out = Image::blank(in.width, bank.out_size, in.channels);
  if (out.empty()) return out;
  const std::size_t n = in.row_bytes();
  // Whole runs of a row are weighted at once, which the compiler turns into
  // vector code; the runs are short enough for the sums to stay in L1.
  constexpr std::size_t kRun = 2048;
  std::int32_t acc[kRun];
  for (std::uint32_t y = 0; y < bank.out_size; ++y) {
    const std::int32_t* w = bank.weights.data() + static_cast<std::size_t>(y) * bank.stride;
    const std::uint8_t* top = in.pixels.data() + bank.first[y] * n;
    std::uint8_t* dst = out.pixels.data() + y * n;
    for (std::size_t k0 = 0; k0 < n; k0 += kRun) {
      const std::size_t len = std::min(kRun, n - k0);
      std::fill(acc, acc + len, kHalf);
      for (std::uint32_t t = 0; t < bank.count[y]; ++t) {
        const std::uint8_t* src = top + t * n + k0;
        const auto wt = static_cast<std::int16_t>(w[t]);
        for (std::size_t k = 0; k < len; ++k) acc[k] += static_cast<std::int16_t>(src[k]) * wt;
      }
      for (std::size_t k = 0; k < len; ++k) dst[k0 + k] = to_byte(acc[k]);
    }
  }
  return out;
}

}  // namespace quorvel::capture
