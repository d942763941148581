#pragma once
// One pass of a separable filter over an interleaved 8-bit image.
#include "capture/filter_bank.hpp"
#include "capture/rgba_image.hpp"

namespace quorvel::capture {

// Resamples every row to bank.out_size pixels; bank.in_size must be the width.
Image filter_horizontal(const Image& in, const FilterBank& bank);
// Resamples every column to bank.out_size pixels; bank.in_size must be the height.
// The output is written into `storage` when it is large enough, so that a
// caller done with a big image can lend its memory instead of allocating anew.
Image filter_vertical(const Image& in, const FilterBank& bank, std::vector<std::uint8_t> storage = {});

}  // namespace quorvel::capture
