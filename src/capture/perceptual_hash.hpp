#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "capture/rgba_image.hpp"

namespace quorvel::capture {

inline constexpr std::uint32_t kHashSide = 32;
using HashGrey = std::array<std::uint8_t, kHashSide * kHashSide>;

// Integer luma (2126 R + 7152 G + 722 B) / 10000 of every RGBA pixel.
Image to_grey(const Image& rgba);

// The 32 x 32 grey values the hash is taken from: the grey image resized with
// the triangle filter (used as it is when already 32 x 32; zeros when empty).
HashGrey hash_grey(const Image& rgba);

// DCT hash of 32 x 32 grey values, row by row: bit 63 - k is set when the
// k-th of the 8 x 8 lowest frequencies (k = 8u + v, k >= 1) lies strictly
// above their median. Bit 63 (the DC term) is always 0.
std::uint64_t perceptual_hash(const HashGrey& grey);

inline std::uint64_t perceptual_hash(const Image& rgba) { return perceptual_hash(hash_grey(rgba)); }

// 16 lower-case hexadecimal digits, zero-padded: the stored and uploaded form.
std::string phash_text(std::uint64_t hash);

}  // namespace quorvel::capture
