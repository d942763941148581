#include "capture/gaussian_blur.hpp"

#include <cmath>

#include "capture/separable_filter.hpp"

namespace quorvel::capture {

Image gaussian_blur(const Image& in, double sigma) {
  if (in.empty()) return in;
  if (sigma <= 0) sigma = 1.0;
  // Unnormalised: the bank scales every output's weights to one anyway.
  const auto gaussian = [sigma](double x) { return std::exp(-(x * x) / (2.0 * sigma * sigma)); };
  const double support = 2.0 * sigma;
  const FilterBank down = make_filter_bank(in.height, in.height, gaussian, support);
  const FilterBank across = make_filter_bank(in.width, in.width, gaussian, support);
  return filter_horizontal(filter_vertical(in, down), across);
}

}  // namespace quorvel::capture
