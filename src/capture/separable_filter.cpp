#include "capture/separable_filter.hpp"

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace quorvel::capture {
namespace {

constexpr std::int32_t kHalf = 1 << (kWeightBits - 1);

inline std::uint8_t to_byte(std::int32_t acc) {
  return static_cast<std::uint8_t>(std::min(acc >> kWeightBits, 255));
}

template <int C>
void horizontal_row_scalar(const std::uint8_t* src, std::uint8_t* dst, const FilterBank& bank) {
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

// Columns [from, n) of one output row; n is also the distance between rows.
void vertical_row_scalar(const std::uint8_t* top, std::size_t n, const std::int32_t* w, std::uint32_t taps,
                         std::uint8_t* dst, std::size_t from = 0) {
  for (std::size_t k = from; k < n; ++k) {
    std::int32_t acc = kHalf;
    const std::uint8_t* src = top + k;
    for (std::uint32_t t = 0; t < taps; ++t, src += n) acc += *src * w[t];
    dst[k] = to_byte(acc);
  }
}

#ifdef __SSE2__
// Two taps per multiply-add: the bytes of two source pixels (or rows) are
// interleaved as 16-bit pairs and pmaddwd weighs and sums each pair at once.
// Weights are at most 2^14, so every product and sum fits its lane.
inline __m128i weight_pair(std::int32_t a, std::int32_t b) {
  return _mm_set1_epi32(static_cast<std::int32_t>((static_cast<std::uint32_t>(b) << 16) | static_cast<std::uint32_t>(a)));
}

void horizontal_row_rgba(const std::uint8_t* src, std::uint8_t* dst, const FilterBank& bank) {
  const __m128i zero = _mm_setzero_si128();
  for (std::uint32_t x = 0; x < bank.out_size; ++x) {
    const std::uint8_t* p = src + static_cast<std::size_t>(bank.first[x]) * 4;
    const std::int32_t* w = bank.weights.data() + static_cast<std::size_t>(x) * bank.stride;
    const std::uint32_t taps = bank.count[x];
    __m128i acc = _mm_set1_epi32(kHalf);
    std::uint32_t t = 0;
    for (; t + 2 <= taps; t += 2, p += 8) {
      const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));  // r0 g0 b0 a0 r1 g1 b1 a1
      const __m128i pairs = _mm_unpacklo_epi8(_mm_shuffle_epi32(two, 0x00), _mm_shuffle_epi32(two, 0x55));
      acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi8(pairs, zero), weight_pair(w[t], w[t + 1])));
    }
    if (t < taps) {
      std::int32_t last;
      __builtin_memcpy(&last, p, 4);
      const __m128i one = _mm_unpacklo_epi8(_mm_cvtsi32_si128(last), zero);  // r g b a as 16-bit
      acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi16(one, zero), weight_pair(w[t], 0)));
    }
    acc = _mm_srai_epi32(acc, kWeightBits);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(acc, zero), zero);
    const std::int32_t out = _mm_cvtsi128_si32(bytes);
    __builtin_memcpy(dst + static_cast<std::size_t>(x) * 4, &out, 4);
  }
}

void vertical_row(const std::uint8_t* top, std::size_t n, const std::int32_t* w, std::uint32_t taps,
                  std::uint8_t* dst) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi32(kHalf);
  std::size_t k = 0;
  for (; k + 16 <= n; k += 16) {
    __m128i a0 = half, a1 = half, a2 = half, a3 = half;
    const std::uint8_t* src = top + k;
    std::uint32_t t = 0;
    for (; t + 2 <= taps; t += 2, src += 2 * n) {
      const __m128i ra = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
      const __m128i rb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + n));
      const __m128i wp = weight_pair(w[t], w[t + 1]);
      const __m128i lo = _mm_unpacklo_epi8(ra, rb), hi = _mm_unpackhi_epi8(ra, rb);
      a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), wp));
      a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), wp));
      a2 = _mm_add_epi32(a2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), wp));
      a3 = _mm_add_epi32(a3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), wp));
    }
    if (t < taps) {
      const __m128i ra = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
      const __m128i wp = weight_pair(w[t], 0);
      const __m128i lo = _mm_unpacklo_epi8(ra, zero), hi = _mm_unpackhi_epi8(ra, zero);
      a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi16(lo, zero), wp));
      a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi16(lo, zero), wp));
      a2 = _mm_add_epi32(a2, _mm_madd_epi16(_mm_unpacklo_epi16(hi, zero), wp));
      a3 = _mm_add_epi32(a3, _mm_madd_epi16(_mm_unpackhi_epi16(hi, zero), wp));
    }
    const __m128i lo16 = _mm_packs_epi32(_mm_srai_epi32(a0, kWeightBits), _mm_srai_epi32(a1, kWeightBits));
    const __m128i hi16 = _mm_packs_epi32(_mm_srai_epi32(a2, kWeightBits), _mm_srai_epi32(a3, kWeightBits));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), _mm_packus_epi16(lo16, hi16));
  }
  vertical_row_scalar(top, n, w, taps, dst, k);
}
#else
void horizontal_row_rgba(const std::uint8_t* src, std::uint8_t* dst, const FilterBank& bank) {
  horizontal_row_scalar<4>(src, dst, bank);
}
void vertical_row(const std::uint8_t* top, std::size_t n, const std::int32_t* w, std::uint32_t taps,
                  std::uint8_t* dst) {
  vertical_row_scalar(top, n, w, taps, dst);
}
#endif

}  // namespace

Image filter_horizontal(const Image& in, const FilterBank& bank) {
  Image out = Image::blank(bank.out_size, in.height, in.channels);
  if (out.empty()) return out;
  for (std::uint32_t y = 0; y < in.height; ++y) {
    const std::uint8_t* src = in.pixels.data() + y * in.row_bytes();
    std::uint8_t* dst = out.pixels.data() + y * out.row_bytes();
    if (in.channels == 4) horizontal_row_rgba(src, dst, bank);
    else if (in.channels == 3) horizontal_row_scalar<3>(src, dst, bank);
    else horizontal_row_scalar<1>(src, dst, bank);
  }
  return out;
}

Image filter_vertical(const Image& in, const FilterBank& bank, std::vector<std::uint8_t> storage) {
  Image out{in.width, bank.out_size, in.channels, std::move(storage)};
  out.pixels.resize(out.row_bytes() * out.height);
  if (out.empty()) return out;
  const std::size_t n = in.row_bytes();
  for (std::uint32_t y = 0; y < bank.out_size; ++y) {
    vertical_row(in.pixels.data() + bank.first[y] * n, n,
                 bank.weights.data() + static_cast<std::size_t>(y) * bank.stride, bank.count[y],
                 out.pixels.data() + y * n);
  }
  return out;
}

}  // namespace quorvel::capture
