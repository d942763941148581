#include "capture/triangle_resize.hpp"

#include "capture/separable_filter.hpp"

namespace quorvel::capture {

Image resize_triangle(const Image& in, std::uint32_t width, std::uint32_t height,
                      std::vector<std::uint8_t> storage) {
  if (in.empty() || width == 0 || height == 0) return Image::blank(width, height, in.channels);
  if (in.width == width && in.height == height) return in;

  const FilterBank across = make_filter_bank(in.width, width, triangle_kernel, 1.0);
  const FilterBank down = make_filter_bank(in.height, height, triangle_kernel, 1.0);
  if (in.width == width) return filter_vertical(in, down, std::move(storage));
  if (in.height == height) return filter_horizontal(in, across);

  // A tap costs about twice as much across a row as down a column (whole rows
  // are weighted at once), so the horizontal pass goes on whichever image has
  // fewer rows: after shrinking the height, or before enlarging it.
  const double h_cost = 2.0 * across.stride * width;
  const double v_cost = 1.0 * down.stride * height;
  const double rows_first = h_cost * in.height + v_cost * width;
  const double cols_first = v_cost * in.width + h_cost * height;
  if (rows_first <= cols_first) return filter_vertical(filter_horizontal(in, across), down, std::move(storage));
  return filter_horizontal(filter_vertical(in, down), across);
}

}  // namespace quorvel::capture
