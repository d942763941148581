// Capture on real headless compositors: sway's screencopy (two outputs of
// their own colours, XWayland running beside them), the desktop portal on
// sway, and KWin, which offers no screencopy.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "capture/black_check.hpp"
#include "capture/capture_pipeline.hpp"
#include "capture/desktop_capture.hpp"
#include "capture/grab_monitors.hpp"
#include "capture/portal_screens.hpp"
#include "capture/wayland_screens.hpp"
#include "support/portal_session.hpp"
#include "support/scoped_env.hpp"
#include "support/wayland_compositor.hpp"
#include "support/webp_decode.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;
using capture::RgbaImage;

constexpr std::uint32_t kLeftColour = 0x204080;
constexpr std::uint32_t kTopColour = 0xc08020;     // the second output's upper half
constexpr std::uint32_t kBottomColour = 0x30a050;  // and its lower half
// Where xdg-desktop-portal-wlr always leaves its image.
constexpr const char* kPortalWlrFile = "/tmp/out.png";

std::uint32_t rgb_at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = &image.pixels[(std::size_t{y} * image.width + x) * 4];
  return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
}

struct SwayOutput {
  std::string name;
  int x, y, width, height;    // logical, as sway lays them out
  int mode_width, mode_height;
};

wayland::DesktopSession session_of(const WaylandCompositor& c, const std::string& desktop) {
  wayland::DesktopSession s;
  s.type = wayland::SessionType::Wayland;
  s.wayland_display = c.socket_path();
  s.x_display = c.x_display();
  s.current_desktop = desktop;
  return s;
}

// Sway with two outputs: the first one plain, the second one upper half and
// lower half in two colours (a frame read upside down shows it), and
// XWayland on, whose root window is all black and must never be read.
class SwayDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = WaylandCompositor::start({.kind = CompositorKind::Sway, .outputs = 2, .xwayland = true});
    ASSERT_TRUE(started) << started.error();
    sway = std::move(started).value();
    ASSERT_FALSE(sway->x_display().empty()) << "XWayland is running";
    read_outputs();
    ASSERT_EQ(outputs.size(), 2u);
    const fs::path halves = fs::path(sway->runtime_dir()) / "halves.png";
    write_halves(halves, outputs[1].mode_width, outputs[1].mode_height);
    ASSERT_TRUE(sway->swaymsg({"output", outputs[0].name, "bg", "#204080", "solid_color"}));
    // At the output's own size and centred, so no pixel is resampled.
    ASSERT_TRUE(sway->swaymsg({"output", outputs[1].name, "bg", halves.string(), "center"}));
    wait_until_painted();
  }

  void read_outputs() {
    auto text = sway->swaymsg({"-t", "get_outputs", "-r"});
    ASSERT_TRUE(text) << text.error();
    outputs.clear();
    for (const auto& o : nlohmann::json::parse(*text)) {
      const auto& r = o.at("rect");
      const auto& m = o.at("current_mode");
      outputs.push_back({o.at("name"), r.at("x"), r.at("y"), r.at("width"), r.at("height"), m.at("width"),
                         m.at("height")});
    }
  }

  // Readable by the session's user, who runs swaybg.
  static void write_halves(const fs::path& path, int width, int height) {
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    const int stride = gdk_pixbuf_get_rowstride(pb);
    guint8* px = gdk_pixbuf_get_pixels(pb);
    for (int y = 0; y < height; ++y) {
      const std::uint32_t c = y < height / 2 ? kTopColour : kBottomColour;
      for (int x = 0; x < width; ++x) {
        px[y * stride + x * 3 + 0] = c >> 16;
        px[y * stride + x * 3 + 1] = (c >> 8) & 0xff;
        px[y * stride + x * 3 + 2] = c & 0xff;
      }
    }
    ASSERT_TRUE(gdk_pixbuf_save(pb, path.c_str(), "png", nullptr, nullptr));
    g_object_unref(pb);
    ::chmod(path.c_str(), 0644);
  }

  // swaybg paints a moment after it is asked to; grim, an independent
  // screencopy client, says when.
  void wait_until_painted() {
    const fs::path shot = fs::path(sway->runtime_dir()) / "painted.png";
    for (int i = 0; i < 100; ++i) {
      if (run_command({"grim", "-o", outputs[1].name, shot.string()}, {{"WAYLAND_DISPLAY", sway->socket_path()}}) == 0) {
        GdkPixbuf* pb = gdk_pixbuf_new_from_file(shot.c_str(), nullptr);
        if (pb) {
          const guint8* p = gdk_pixbuf_read_pixels(pb);
          const bool painted = p[0] == (kTopColour >> 16) && p[1] == ((kTopColour >> 8) & 0xff);
          g_object_unref(pb);
          if (painted) return;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    FAIL() << "swaybg never painted " << outputs[1].name;
  }

  void expect_left(const RgbaImage& image) {
    EXPECT_EQ(rgb_at(image, 0, 0), kLeftColour);
    EXPECT_EQ(rgb_at(image, image.width / 2, image.height / 2), kLeftColour);
    EXPECT_EQ(rgb_at(image, image.width - 1, image.height - 1), kLeftColour);
    EXPECT_EQ(image.pixels[3], 255);
  }
  void expect_halves(const RgbaImage& image) {
    EXPECT_EQ(rgb_at(image, 0, 0), kTopColour) << "the top row is the top";
    EXPECT_EQ(rgb_at(image, image.width - 1, image.height / 4), kTopColour);
    EXPECT_EQ(rgb_at(image, image.width / 2, image.height * 3 / 4), kBottomColour);
    EXPECT_EQ(rgb_at(image, image.width - 1, image.height - 1), kBottomColour);
  }

  std::unique_ptr<WaylandCompositor> sway;
  std::vector<SwayOutput> outputs;
};

TEST_F(SwayDesktop, ScreencopyGivesEachOutputAtItsSizeAndPlace) {
  auto desktop = capture::WaylandDesktop::connect(sway->socket_path(), std::chrono::seconds(5));
  ASSERT_TRUE(desktop) << desktop.error();
  EXPECT_TRUE((*desktop)->offers_screencopy());
  capture::WaylandScreens screens(std::move(desktop).value());
  auto monitors = screens.list_monitors();
  ASSERT_TRUE(monitors) << monitors.error();
  ASSERT_EQ(monitors->size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(outputs[i].name);
    const capture::MonitorArea& m = (*monitors)[i];
    EXPECT_EQ(m.index, i);
    EXPECT_EQ(m.name, outputs[i].name);
    EXPECT_EQ(m.x, outputs[i].x);
    EXPECT_EQ(m.y, outputs[i].y);
    EXPECT_EQ(m.width, std::uint32_t(outputs[i].width));
    EXPECT_EQ(m.height, std::uint32_t(outputs[i].height));
    auto image = screens.capture_monitor(m);
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->width, std::uint32_t(outputs[i].mode_width));
    EXPECT_EQ(image->height, std::uint32_t(outputs[i].mode_height));
    i == 0 ? expect_left(*image) : expect_halves(*image);
  }
}

TEST_F(SwayDesktop, TheSessionIsCapturedThroughScreencopyNotXWayland) {
  const auto session = session_of(*sway, "sway");
  auto path = capture::probe_capture_path(session);
  ASSERT_TRUE(path) << path.error().message;
  EXPECT_EQ(*path, "screen capture through zwlr_screencopy_manager_v1");

  auto outcome = capture::capture_desktop(false, session);
  ASSERT_TRUE(outcome) << outcome.error().text;
  ASSERT_EQ(outcome->shots.size(), 2u);
  for (std::uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(outputs[i].name);
    const auto& shot = outcome->shots[i];
    EXPECT_EQ(shot.monitor_index, i);
    // Scaled to at most 1600 wide, keeping the output's shape.
    const std::uint32_t width = std::min(outputs[i].mode_width, 1600);
    EXPECT_EQ(shot.width, width);
    EXPECT_EQ(shot.height, std::uint32_t(outputs[i].mode_height * width / outputs[i].mode_width));
    const DecodedWebp d = decode_webp(shot.webp);
    ASSERT_EQ(d.width, int(shot.width));
    RgbaImage decoded{std::uint32_t(d.width), std::uint32_t(d.height), 4, d.rgba};
    const std::uint32_t centre = rgb_at(decoded, decoded.width / 2, i == 0 ? decoded.height / 2 : decoded.height / 4);
    const std::uint32_t want = i == 0 ? kLeftColour : kTopColour;
    EXPECT_NEAR(int(centre >> 16), int(want >> 16), 8);
    EXPECT_NEAR(int((centre >> 8) & 0xff), int((want >> 8) & 0xff), 8);
    EXPECT_NEAR(int(centre & 0xff), int(want & 0xff), 8);
  }
  EXPECT_TRUE(outcome->thumbnail_data_url);
}

TEST_F(SwayDesktop, AScaledOutputIsLaidOutLogicallyAndCopiedInItsOwnPixels) {
  ASSERT_TRUE(sway->swaymsg({"output", outputs[1].name, "scale", "2"}));
  read_outputs();
  ASSERT_EQ(outputs[1].width * 2, outputs[1].mode_width) << "sway took the scale";
  auto desktop = capture::WaylandDesktop::connect(sway->socket_path(), std::chrono::seconds(5));
  ASSERT_TRUE(desktop) << desktop.error();
  const auto& scaled = (*desktop)->outputs().at(1);
  EXPECT_EQ(scaled.scale, 2);
  EXPECT_EQ(scaled.x, outputs[1].x);
  EXPECT_EQ(scaled.width, outputs[1].width);
  EXPECT_EQ(scaled.height, outputs[1].height);
  capture::WaylandScreens screens(std::move(desktop).value());
  auto monitors = screens.list_monitors();
  ASSERT_TRUE(monitors) << monitors.error();
  auto image = screens.capture_monitor(monitors->at(1));
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->width, std::uint32_t(outputs[1].mode_width));
  EXPECT_EQ(image->height, std::uint32_t(outputs[1].mode_height));
}

// The real portal on sway: portal-wlr writes one image of the whole desktop,
// which is cut into the outputs and then removed.
TEST_F(SwayDesktop, ThePortalsWholeDesktopIsCutIntoTheOutputsAndItsFileRemoved) {
  std::error_code ec;
  fs::remove(kPortalWlrFile, ec);
  auto portal = DesktopPortalSession::start({.portal = true, .wayland_display = sway->socket_path(),
                                      .current_desktop = "sway", .backends = {"wlr", "gtk"}});
  ASSERT_TRUE(portal) << portal.error();
  ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", (*portal)->bus_address());

  auto desktop = capture::WaylandDesktop::connect(sway->socket_path(), std::chrono::seconds(5));
  ASSERT_TRUE(desktop) << desktop.error();
  capture::PortalScreens screens(capture::PortalOptions{std::chrono::seconds(20)}, (*desktop)->monitor_areas());
  auto frames = capture::grab_monitors(screens);
  ASSERT_TRUE(frames) << frames.error() << "\n" << (*portal)->log();
  ASSERT_EQ(frames->size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(outputs[i].name);
    EXPECT_EQ((*frames)[i].width, std::uint32_t(outputs[i].width));
    EXPECT_EQ((*frames)[i].height, std::uint32_t(outputs[i].height));
  }
  expect_left((*frames)[0]);
  expect_halves((*frames)[1]);
  EXPECT_FALSE(fs::exists(kPortalWlrFile)) << "the portal's image is removed once read";
}

// KWin offers no screencopy (its own screenshots need OpenGL): capture falls
// to the portal, and with none on the bus says what the user can do.
TEST(KWinDesktop, WithoutScreencopyThePortalIsAskedAndItsAbsenceExplained) {
  auto started = WaylandCompositor::start({.kind = CompositorKind::KWin, .outputs = 2});
  ASSERT_TRUE(started) << started.error();
  const auto& kwin = *started;
  auto bus = DesktopPortalSession::start({.portal = false, .wayland_display = "", .current_desktop = "", .backends = {}});
  ASSERT_TRUE(bus) << bus.error();
  ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", (*bus)->bus_address());

  auto desktop = capture::WaylandDesktop::connect(kwin->socket_path(), std::chrono::seconds(5));
  ASSERT_TRUE(desktop) << desktop.error();
  EXPECT_FALSE((*desktop)->offers_screencopy());
  ASSERT_EQ((*desktop)->outputs().size(), 2u) << "the layout the portal's image would be cut by";
  EXPECT_EQ((*desktop)->outputs()[1].x, (*desktop)->outputs()[0].width);

  const auto session = session_of(*kwin, "KDE");
  auto path = capture::probe_capture_path(session);
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error().code, "WAYLAND_RESTRICTED");
  const std::string& message = path.error().message;
  for (const char* part : {"offers no zwlr_screencopy_manager_v1",
                           "screen capture through the desktop portal failed (capture failed: the screenshot portal is "
                           "unavailable: ",
                           "xdg-desktop-portal-kde", "\u201cPlasma (X11)\u201d"}) {
    EXPECT_NE(message.find(part), std::string::npos) << part << "\n in: " << message;
  }
  auto outcome = capture::capture_desktop(false, session);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().text.rfind("capture failed: the screenshot portal is unavailable: ", 0), 0u)
      << outcome.error().text;
  ASSERT_TRUE(outcome.error().classified);
  EXPECT_EQ(outcome.error().classified->code, "WAYLAND_RESTRICTED");
}

}  // namespace
}  // namespace quorvel::test
