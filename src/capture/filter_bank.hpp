#pragma once
// The weights of a one-dimensional resampling: for every output position the
// run of input positions it reads and their fixed-point weights.
#include <cstdint>
#include <functional>
#include <vector>

namespace quorvel::capture {

// Weights are scaled by 2^kWeightBits and sum to exactly that per output.
inline constexpr int kWeightBits = 14;

struct FilterBank {
  std::uint32_t in_size = 0;
  std::uint32_t out_size = 0;
  std::uint32_t stride = 0;             // weight slots per output
  std::vector<std::uint32_t> first;     // first input position per output
  std::vector<std::uint32_t> count;     // number of taps per output
  std::vector<std::int32_t> weights;    // out_size * stride, unused slots 0
};

using Kernel = std::function<double(double)>;

// Output position i samples around input (i + 0.5) * in / out; when shrinking
// the kernel is stretched by in / out so that every input pixel contributes.
FilterBank make_filter_bank(std::uint32_t in_size, std::uint32_t out_size, const Kernel& kernel, double support);

double triangle_kernel(double x);

}  // namespace quorvel::capture
