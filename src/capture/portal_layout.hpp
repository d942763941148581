#pragma once
// The portal's one image of the whole desktop, cut into the outputs it
// shows. The image covers the outputs' bounding box in logical coordinates,
// drawn at some scale of its own (the compositor's largest, or the physical
// pixels): that scale is read off the image's size.
#include <string>
#include <vector>

#include "capture/rgba_image.hpp"
#include "capture/screen_source.hpp"
#include "util/result.hpp"

namespace quorvel::capture {

// The part of `desktop` that shows `monitor`, one of `layout`. Fails when
// the image's shape does not match the layout's, or the monitor has no area.
Result<RgbaImage, std::string> cut_from_desktop(const RgbaImage& desktop, const std::vector<MonitorArea>& layout,
                                                const MonitorArea& monitor);

}  // namespace quorvel::capture
