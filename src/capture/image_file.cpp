#include "capture/image_file.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace quorvel::capture {

Result<RgbaImage, std::string> load_image_file(const std::filesystem::path& path) {
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), &error);
  if (!pixbuf) {
    std::string text = "cannot read " + path.string() + ": " + (error ? error->message : "unknown error");
    if (error) g_error_free(error);
    return Err{std::move(text)};
  }
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool has_alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels != (has_alpha ? 4 : 3)) {
    g_object_unref(pixbuf);
    return Err{"cannot read " + path.string() + ": unsupported pixel format"};
  }
  const auto width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf));
  const auto height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf));
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  const guint8* data = gdk_pixbuf_read_pixels(pixbuf);
  RgbaImage image = RgbaImage::blank(width, height);
  std::uint8_t* dst = image.pixels.data();
  for (std::uint32_t y = 0; y < height; ++y) {
    const guint8* src = data + y * stride;
    for (std::uint32_t x = 0; x < width; ++x, src += channels, dst += 4) {
      dst[0] = src[0];
      dst[1] = src[1];
      dst[2] = src[2];
      dst[3] = has_alpha ? src[3] : 255;
    }
  }
  g_object_unref(pixbuf);
  return image;
}

}  // namespace quorvel::capture
