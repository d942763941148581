// The pieces between the compositor's bytes and the pipeline's images, on
// frames made here: every pixel format, padded rows, upside-down frames, and
// the portal's whole-desktop image cut by a layout.
#include <gtest/gtest.h>
#include <wayland-client-protocol.h>

#include <cstdint>
#include <vector>

#include "capture/portal_layout.hpp"
#include "capture/wayland_pixels.hpp"

namespace quorvel::test {
namespace {

using capture::MonitorArea;
using capture::RgbaImage;
using capture::ShmFrameLayout;

std::uint32_t rgb_of(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = &image.pixels[(std::size_t{y} * image.width + x) * 4];
  return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
}

// One pixel as the format stores it in memory (little-endian words).
std::vector<std::uint8_t> encode(std::uint32_t format, std::uint32_t rgb) {
  const std::uint8_t r = rgb >> 16, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
  const auto word = [](std::uint32_t v) {
    return std::vector<std::uint8_t>{std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
  };
  const auto ten = [](std::uint8_t c) { return std::uint32_t{c} << 2 | c >> 6; };
  switch (format) {
    case WL_SHM_FORMAT_XRGB8888: return {b, g, r, 0x00};
    case WL_SHM_FORMAT_ARGB8888: return {b, g, r, 0x10};
    case WL_SHM_FORMAT_XBGR8888: return {r, g, b, 0x00};
    case WL_SHM_FORMAT_ABGR8888: return {r, g, b, 0x10};
    case WL_SHM_FORMAT_RGBX8888: return {0x00, b, g, r};
    case WL_SHM_FORMAT_RGBA8888: return {0x10, b, g, r};
    case WL_SHM_FORMAT_BGRX8888: return {0x00, r, g, b};
    case WL_SHM_FORMAT_BGRA8888: return {0x10, r, g, b};
    case WL_SHM_FORMAT_RGB888: return {b, g, r};
    case WL_SHM_FORMAT_BGR888: return {r, g, b};
    case WL_SHM_FORMAT_XRGB2101010: return word(ten(r) << 20 | ten(g) << 10 | ten(b));
    case WL_SHM_FORMAT_ARGB2101010: return word(1u << 30 | ten(r) << 20 | ten(g) << 10 | ten(b));
    case WL_SHM_FORMAT_XBGR2101010: return word(ten(b) << 20 | ten(g) << 10 | ten(r));
    case WL_SHM_FORMAT_ABGR2101010: return word(1u << 30 | ten(b) << 20 | ten(g) << 10 | ten(r));
  }
  return {};
}

TEST(WaylandFrames, EveryFormatReadsAsOpaqueRgbaInRowOrder) {
  const std::uint32_t formats[] = {WL_SHM_FORMAT_XRGB8888,    WL_SHM_FORMAT_ARGB8888,    WL_SHM_FORMAT_XBGR8888,
                                   WL_SHM_FORMAT_ABGR8888,    WL_SHM_FORMAT_RGBX8888,    WL_SHM_FORMAT_RGBA8888,
                                   WL_SHM_FORMAT_BGRX8888,    WL_SHM_FORMAT_BGRA8888,    WL_SHM_FORMAT_RGB888,
                                   WL_SHM_FORMAT_BGR888,      WL_SHM_FORMAT_XRGB2101010, WL_SHM_FORMAT_ARGB2101010,
                                   WL_SHM_FORMAT_XBGR2101010, WL_SHM_FORMAT_ABGR2101010};
  // 3 x 2 pixels, each its own colour, rows padded to 16 bytes beyond the pixels.
  const std::uint32_t colours[2][3] = {{0x102030, 0xc08040, 0xff0001}, {0x00ff00, 0x0000fe, 0x7f7f80}};
  for (const std::uint32_t format : formats) {
    for (const bool y_invert : {false, true}) {
      SCOPED_TRACE(capture::shm_format_name(format) + (y_invert ? " y-inverted" : ""));
      const std::size_t bpp = encode(format, 0).size();
      const std::uint32_t stride = static_cast<std::uint32_t>(3 * bpp + 16);
      std::vector<std::uint8_t> memory(stride * 2, 0xee);
      for (std::uint32_t y = 0; y < 2; ++y) {
        const std::uint32_t row_in_memory = y_invert ? 1 - y : y;
        for (std::uint32_t x = 0; x < 3; ++x) {
          const auto px = encode(format, colours[y][x]);
          std::copy(px.begin(), px.end(), memory.begin() + row_in_memory * stride + x * bpp);
        }
      }
      auto image = capture::shm_frame_to_rgba(memory.data(), memory.size(),
                                              ShmFrameLayout{format, 3, 2, stride, y_invert});
      ASSERT_TRUE(image.ok()) << image.error();
      ASSERT_EQ(image->width, 3u);
      ASSERT_EQ(image->height, 2u);
      for (std::uint32_t y = 0; y < 2; ++y) {
        for (std::uint32_t x = 0; x < 3; ++x) {
          EXPECT_EQ(rgb_of(*image, x, y), colours[y][x]) << "at " << x << "," << y;
          EXPECT_EQ(image->pixels[(y * 3 + x) * 4 + 3], 255) << "opaque whatever the alpha byte says";
        }
      }
    }
  }
}

TEST(WaylandFrames, FramesThatDoNotFitOrAreUnknownAreRefused) {
  std::vector<std::uint8_t> memory(4 * 4 * 4);
  struct Case {
    const char* what;
    ShmFrameLayout layout;
    const char* error;
  };
  const Case cases[] = {
      {"too few bytes", {WL_SHM_FORMAT_XRGB8888, 4, 5, 16, false},
       "the compositor's frame of 4x5 with stride 16 does not fit its buffer of 64 bytes"},
      {"stride shorter than a row", {WL_SHM_FORMAT_XRGB8888, 4, 2, 12, false},
       "the compositor's frame of 4x2 with stride 12 does not fit its buffer of 64 bytes"},
      {"an unknown format", {WL_SHM_FORMAT_NV12, 4, 4, 16, false},
       "the compositor's pixel format 0x3231564e is not supported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto image = capture::shm_frame_to_rgba(memory.data(), memory.size(), c.layout);
    ASSERT_FALSE(image.ok());
    EXPECT_EQ(image.error(), c.error);
  }
  // The last row needs no padding after it.
  EXPECT_TRUE(capture::shm_frame_to_rgba(memory.data(), 16 * 3 + 8, {WL_SHM_FORMAT_XRGB8888, 2, 4, 16, false}).ok());
}

// A desktop image whose every pixel tells where it came from: red the
// column, green the row.
RgbaImage coordinates(std::uint32_t width, std::uint32_t height) {
  RgbaImage image = RgbaImage::blank(width, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &image.pixels[(std::size_t{y} * width + x) * 4];
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      p[3] = 255;
    }
  }
  return image;
}

TEST(PortalLayout, TheDesktopImageIsCutIntoEachOutputAtTheImagesScale) {
  struct Part {
    std::uint32_t x, y, width, height;  // in the image
  };
  struct Case {
    const char* what;
    std::uint32_t image_width, image_height;
    std::vector<MonitorArea> layout;
    std::vector<Part> parts;
  };
  const Case cases[] = {
      {"side by side, scale 1", 200, 60, {{0, "A", 0, 0, 120, 60}, {1, "B", 120, 0, 80, 40}},
       {{0, 0, 120, 60}, {120, 0, 80, 40}}},
      {"the layout starts left of and above 0", 200, 60, {{0, "A", -120, -10, 120, 60}, {1, "B", 0, 10, 80, 40}},
       {{0, 0, 120, 60}, {120, 20, 80, 40}}},
      {"drawn at scale 2", 200, 120, {{0, "A", 0, 0, 50, 60}, {1, "B", 50, 0, 50, 30}},
       {{0, 0, 100, 120}, {100, 0, 100, 60}}},
      {"stacked", 64, 80, {{0, "top", 0, 0, 64, 48}, {1, "bottom", 0, 48, 64, 32}}, {{0, 0, 64, 48}, {0, 48, 64, 32}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RgbaImage desktop = coordinates(c.image_width, c.image_height);
    for (std::size_t i = 0; i < c.layout.size(); ++i) {
      SCOPED_TRACE(c.layout[i].name);
      auto part = capture::cut_from_desktop(desktop, c.layout, c.layout[i]);
      ASSERT_TRUE(part.ok()) << part.error();
      const Part& want = c.parts[i];
      ASSERT_EQ(part->width, want.width);
      ASSERT_EQ(part->height, want.height);
      EXPECT_EQ(rgb_of(*part, 0, 0), (want.x << 16 | want.y << 8));
      EXPECT_EQ(rgb_of(*part, want.width - 1, want.height - 1),
                ((want.x + want.width - 1) << 16 | (want.y + want.height - 1) << 8));
    }
  }
}

TEST(PortalLayout, AnImageOfAnotherShapeIsNotCut) {
  const std::vector<MonitorArea> layout{{0, "A", 0, 0, 1920, 1080}, {1, "B", 1920, 0, 1920, 1080}};
  auto part = capture::cut_from_desktop(coordinates(1920, 1080), layout, layout[1]);
  ASSERT_FALSE(part.ok());
  EXPECT_EQ(part.error(), "the screenshot portal's image is 1920x1080, which does not match the outputs' layout of 3840x1080");
  // A pixel lost to rounding is not another shape.
  EXPECT_TRUE(capture::cut_from_desktop(coordinates(3840, 1081), layout, layout[1]).ok());
}

}  // namespace
}  // namespace quorvel::test
