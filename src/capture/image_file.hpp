#pragma once
#include <filesystem>
#include <string>

#include "capture/rgba_image.hpp"
#include "util/result.hpp"

namespace quorvel::capture {

// Reads an image file (PNG and whatever else gdk-pixbuf knows) as RGBA;
// images without alpha come out opaque.
Result<RgbaImage, std::string> load_image_file(const std::filesystem::path& path);

}  // namespace quorvel::capture
