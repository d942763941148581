#include "capture/triangle_resize.hpp"

#include "capture/separable_filter.hpp"

namespace quorvel::capture {

Image resize_triangle(const Image& in, std::uint32_t width, std::uint32_t height) {
  if (in.empty() || width == 0 || height == 0) return Image::blank(width, height, in.channels);
  if (in.width == width && in.height == height) return in;

  const FilterBank across = make_filter_bank(in.width, width, triangle_kernel, 1.0);
  const FilterBank down = make_filter_bank(in.height, height, triangle_kernel, 1.0);
  if (in.width == width) return filter_vertical(in, down);
  if (in.height == height) return filter_horizontal(in, across);

  // The horizontal pass is scalar and the vertical one vectorised, so run the
  // horizontal pass on whichever image has fewer rows: after shrinking the
  // height, or before enlarging it.
  const double h_cost = 4.0 * across.stride * width;
  const double v_cost = 1.0 * down.stride * height;
  const double rows_first = h_cost * in.height + v_cost * width;
  const double cols_first = v_cost * in.width + h_cost * height;
  if (rows_first <= cols_first) return filter_vertical(filter_horizontal(in, across), down);
  return filter_horizontal(filter_vertical(in, down), across);
}

}  // namespace quorvel::capture
