#include "capture/filter_bank.hpp"

#include <algorithm>
#include <cmath>

namespace quorvel::capture {

double triangle_kernel(double x) {
  const double a = std::fabs(x);
  return a < 1.0 ? 1.0 - a : 0.0;
}

namespace {

// Rounds the weights to fixed point so that they add up to exactly one:
// a flat input then comes out flat, with no drift at the edges.
std::vector<std::int32_t> to_fixed(const std::vector<double>& w) {
  double sum = 0;
  for (double v : w) sum += v;
  std::vector<std::int32_t> out(w.size());
  const std::int32_t one = 1 << kWeightBits;
  if (sum <= 0) {
    out[out.size() / 2] = one;
    return out;
  }
  std::int32_t total = 0;
  std::size_t largest = 0;
  for (std::size_t i = 0; i < w.size(); ++i) {
    out[i] = static_cast<std::int32_t>(std::lround(w[i] / sum * one));
    total += out[i];
    if (out[i] > out[largest]) largest = i;
  }
  out[largest] += one - total;
  return out;
}

}  // namespace

FilterBank make_filter_bank(std::uint32_t in_size, std::uint32_t out_size, const Kernel& kernel, double support) {
  FilterBank bank;
  bank.in_size = in_size;
  bank.out_size = out_size;
  if (in_size == 0 || out_size == 0) return bank;

  const double ratio = static_cast<double>(in_size) / out_size;
  const double scale = std::max(ratio, 1.0);
  const double reach = support * scale;

  std::vector<std::vector<std::int32_t>> rows(out_size);
  bank.first.resize(out_size);
  bank.count.resize(out_size);
  for (std::uint32_t i = 0; i < out_size; ++i) {
    const double centre = (i + 0.5) * ratio;
    auto left = static_cast<std::int64_t>(std::floor(centre - reach));
    auto right = static_cast<std::int64_t>(std::ceil(centre + reach));
    left = std::clamp<std::int64_t>(left, 0, in_size - 1);
    right = std::clamp<std::int64_t>(right, left + 1, in_size);
    std::vector<double> w;
    for (std::int64_t j = left; j < right; ++j) w.push_back(kernel((j + 0.5 - centre) / scale));
    auto fixed = to_fixed(w);
    // Taps that round to nothing at either end cost time and add nothing.
    std::size_t lo = 0, hi = fixed.size();
    while (hi - lo > 1 && fixed[lo] == 0) ++lo;
    while (hi - lo > 1 && fixed[hi - 1] == 0) --hi;
    bank.first[i] = static_cast<std::uint32_t>(left + static_cast<std::int64_t>(lo));
    bank.count[i] = static_cast<std::uint32_t>(hi - lo);
    rows[i].assign(fixed.begin() + static_cast<std::ptrdiff_t>(lo), fixed.begin() + static_cast<std::ptrdiff_t>(hi));
    bank.stride = std::max(bank.stride, bank.count[i]);
  }
  bank.weights.assign(static_cast<std::size_t>(out_size) * bank.stride, 0);
  for (std::uint32_t i = 0; i < out_size; ++i) {
    std::copy(rows[i].begin(), rows[i].end(), bank.weights.begin() + static_cast<std::ptrdiff_t>(i) * bank.stride);
  }
  return bank;
}

}  // namespace quorvel::capture
