#include <gtest/gtest.h>

#include <string>

#include "capture/desktop_capture.hpp"
#include "capture/x11_screens.hpp"
#include "support/child_process.hpp"
#include "support/scoped_env.hpp"
#include "painted_area.hpp"
#include "support/xvfb_server.hpp"
#include "support/webp_decode.hpp"

namespace quorvel::test {
namespace {

std::uint32_t rgb_at(const std::vector<std::uint8_t>& rgba, int width, int x, int y) {
  const std::uint8_t* p = &rgba[(std::size_t(y) * width + x) * 4];
  return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
}

// Two 4K monitors side by side on one 7680 x 2160 screen, as RandR monitors.
class TwoMonitorDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    xvfb = XvfbServer::start(XvfbOptions{.screen = "7680x2160x24", .extra_args = {}});
    ASSERT_TRUE(xvfb) << "Xvfb did not start";
    ASSERT_EQ(xvfb->run({"xrandr", "--setmonitor", "A", "3840/600x2160/340+0+0", "screen"}), 0);
    ASSERT_EQ(xvfb->run({"xrandr", "--setmonitor", "B", "3840/600x2160/340+3840+0", "none"}), 0);
    env.set("DISPLAY", xvfb->display());
    env.unset("WAYLAND_DISPLAY");
    env.set("XDG_SESSION_TYPE", "x11");
  }

  std::unique_ptr<XvfbServer> xvfb;
  ScopedEnv env;
};

TEST_F(TwoMonitorDesktop, ListsRandrMonitorsAndReadsEachOnesArea) {
  // A small mark inside monitor B, 100 pixels from its left edge.
  PaintedArea mark(xvfb->display(), 3840 + 100, 50, 20, 10, 0xc08040);
  ASSERT_TRUE(mark.ok());
  capture::X11Screens screens;
  auto monitors = screens.list_monitors();
  ASSERT_TRUE(monitors.ok()) << monitors.error();
  ASSERT_EQ(monitors->size(), 2u);
  EXPECT_EQ((*monitors)[0].name, "A");
  EXPECT_EQ((*monitors)[1].name, "B");
  EXPECT_EQ((*monitors)[1].x, 3840);
  EXPECT_EQ((*monitors)[1].width, 3840u);

  auto b = screens.capture_monitor((*monitors)[1]);
  ASSERT_TRUE(b.ok()) << b.error();
  EXPECT_TRUE(screens.used_shm()) << "Xvfb offers MIT-SHM";
  ASSERT_EQ(b->width, 3840u);
  ASSERT_EQ(b->height, 2160u);
  EXPECT_EQ(rgb_at(b->pixels, 3840, 100, 50), 0xc08040u);
  EXPECT_EQ(rgb_at(b->pixels, 3840, 119, 59), 0xc08040u);
  EXPECT_EQ(rgb_at(b->pixels, 3840, 99, 50), 0u);
  EXPECT_EQ(rgb_at(b->pixels, 3840, 120, 60), 0u);
  EXPECT_EQ(b->pixels[3], 255) << "opaque";

  auto a = screens.capture_monitor((*monitors)[0]);
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(rgb_at(a->pixels, 3840, 100, 50), 0u) << "the mark is not on monitor A";
}

TEST_F(TwoMonitorDesktop, OneBlackAndOnePaintedMonitorGiveTwoShots) {
  PaintedArea paint(xvfb->display(), 3840, 0, 3840, 2160, 0x336699);
  ASSERT_TRUE(paint.ok());
  EXPECT_TRUE(capture::probe_desktop_capture().ok());

  auto outcome = capture::capture_desktop(false);
  ASSERT_TRUE(outcome.ok()) << outcome.error().text;
  ASSERT_EQ(outcome->shots.size(), 2u);
  for (std::uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const auto& shot = outcome->shots[i];
    EXPECT_EQ(shot.monitor_index, i);
    EXPECT_EQ(shot.width, 1600u);
    EXPECT_EQ(shot.height, 900u);
    const DecodedWebp d = decode_webp(shot.webp);
    ASSERT_EQ(d.width, 1600);
    ASSERT_EQ(d.height, 900);
    const std::uint32_t centre = rgb_at(d.rgba, d.width, 800, 450);
    if (i == 0) {
      EXPECT_EQ(centre, 0u) << "monitor A is black and still stored";
    } else {
      EXPECT_NEAR(centre >> 16, 0x33, 8);
      EXPECT_NEAR((centre >> 8) & 0xff, 0x66, 8);
      EXPECT_NEAR(centre & 0xff, 0x99, 8);
    }
  }
  ASSERT_TRUE(outcome->thumbnail_data_url);
  EXPECT_EQ(outcome->thumbnail_data_url->rfind("data:image/webp;base64,", 0), 0u);
}

TEST_F(TwoMonitorDesktop, AllBlackIsRefusedAndClassifiedBySession) {
  struct Case {
    const char* session;
    std::optional<std::string> wayland_display;
    const char* code;
  };
  const Case cases[] = {
      {"x11", std::nullopt, "SCREEN_CAPTURE_BLOCKED"},
      {"Wayland", std::nullopt, "WAYLAND_RESTRICTED"},
      {"x11", std::string(""), "WAYLAND_RESTRICTED"},  // set, even empty; DISPLAY still wins for the capture
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.session);
    ScopedEnv session;
    session.set("XDG_SESSION_TYPE", c.session);
    if (c.wayland_display) session.set("WAYLAND_DISPLAY", *c.wayland_display);
    auto probe = capture::probe_desktop_capture();
    ASSERT_FALSE(probe.ok());
    EXPECT_EQ(probe.error().code, c.code);
    EXPECT_NE(probe.error().message.find("(every captured pixel was black)"), std::string::npos)
        << probe.error().message;
    auto outcome = capture::capture_desktop(true);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().text, "every captured pixel was black");
  }
}

// A plain server and one without MIT-SHM must read the same pixels.
class SharedMemoryOrNot : public ::testing::TestWithParam<bool> {};

TEST_P(SharedMemoryOrNot, ReadsTheSamePixels) {
  const bool with_shm = GetParam();
  XvfbOptions options{.screen = "1200x400x24", .extra_args = {}};
  if (!with_shm) options.extra_args = {"-extension", "MIT-SHM"};
  auto xvfb = XvfbServer::start(options);
  ASSERT_TRUE(xvfb);
  ASSERT_EQ(xvfb->run({"xsetroot", "-solid", "#336699"}), 0);
  ASSERT_EQ(xvfb->run({"xrandr", "--setmonitor", "L", "600/100x400/100+0+0", "screen"}), 0);
  ASSERT_EQ(xvfb->run({"xrandr", "--setmonitor", "R", "600/100x400/100+600+0", "none"}), 0);
  PaintedArea mark(xvfb->display(), 700, 50, 20, 10, 0xc08040);
  ASSERT_TRUE(mark.ok());

  capture::X11Screens screens(xvfb->display().c_str());
  auto monitors = screens.list_monitors();
  ASSERT_TRUE(monitors.ok()) << monitors.error();
  ASSERT_EQ(monitors->size(), 2u);
  auto right = screens.capture_monitor((*monitors)[1]);
  ASSERT_TRUE(right.ok()) << right.error();
  EXPECT_EQ(screens.used_shm(), with_shm);
  EXPECT_EQ(rgb_at(right->pixels, 600, 100, 50), 0xc08040u);
  EXPECT_EQ(rgb_at(right->pixels, 600, 99, 50), 0x336699u);
  EXPECT_EQ(rgb_at(right->pixels, 600, 599, 399), 0x336699u);
  auto left = screens.capture_monitor((*monitors)[0]);
  ASSERT_TRUE(left.ok()) << left.error();
  EXPECT_EQ(rgb_at(left->pixels, 600, 100, 50), 0x336699u);
}

INSTANTIATE_TEST_SUITE_P(X11, SharedMemoryOrNot, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "MitShm" : "GetImage"; });

TEST(X11Capture, NoServerMeansMonitorsCannotBeListed) {
  ScopedEnv env;
  env.set("DISPLAY", ":64999");
  env.unset("WAYLAND_DISPLAY");
  env.set("XDG_SESSION_TYPE", "x11");
  auto outcome = capture::capture_desktop(false);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().text.rfind("could not enumerate monitors: cannot open X display \":64999\"", 0), 0u)
      << outcome.error().text;
  ASSERT_TRUE(outcome.error().classified);
  EXPECT_EQ(outcome.error().classified->code, "SCREEN_CAPTURE_BLOCKED");
}

}  // namespace
}  // namespace quorvel::test
