#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "capture/capture_pipeline.hpp"
#include "capture/desktop_capture.hpp"
#include "capture/portal_screens.hpp"
#include "support/child_process.hpp"
#include "support/scoped_env.hpp"
#include "support/test_programs.hpp"
#include "store/store_test_support.hpp"
#include "support/webp_decode.hpp"

namespace quorvel::test {
namespace {

// A Wayland session without an X display, on a private session bus where a
// stand-in portal may answer.
class PortalSession : public ::testing::Test {
 protected:
  void SetUp() override {
    bus = ChildProcess::start({"dbus-daemon", "--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(bus);
    auto address = bus->read_line(std::chrono::seconds(10));
    ASSERT_TRUE(address) << "dbus-daemon did not start";
    env.set("DBUS_SESSION_BUS_ADDRESS", *address);
    env.unset("DISPLAY");
    env.set("WAYLAND_DISPLAY", "wayland-quorvel-test");
    env.set("XDG_SESSION_TYPE", "wayland");
  }

  void start_portal(const std::string& mode, const std::string& uri = "") {
    portal = ChildProcess::start({test_program(FAKE_PORTAL_PATH), "--mode", mode, "--dir", files.path().string(), "--width", "64",
                                  "--height", "48", "--rgb", "2080c0", "--uri", uri});
    ASSERT_TRUE(portal);
    ASSERT_EQ(portal->read_line(std::chrono::seconds(10)), "ready");
  }

  ScopedEnv env;
  TempDir files;
  std::unique_ptr<ChildProcess> bus;
  std::unique_ptr<ChildProcess> portal;
};

TEST_F(PortalSession, ScreenshotComesThroughThePortalAsOneMonitor) {
  start_portal("ok");
  EXPECT_TRUE(capture::probe_desktop_capture().ok());
  auto outcome = capture::capture_desktop(false);
  ASSERT_TRUE(outcome.ok()) << outcome.error().text;
  ASSERT_EQ(outcome->shots.size(), 1u);
  const auto& shot = outcome->shots[0];
  EXPECT_EQ(shot.width, 64u);
  EXPECT_EQ(shot.height, 48u);
  const DecodedWebp d = decode_webp(shot.webp);
  ASSERT_EQ(d.width, 64);
  const std::uint8_t* centre = &d.rgba[(24 * 64 + 32) * 4];
  EXPECT_NEAR(centre[0], 0x20, 8);
  EXPECT_NEAR(centre[1], 0x80, 8);
  EXPECT_NEAR(centre[2], 0xc0, 8);
  EXPECT_TRUE(outcome->thumbnail_data_url);
  EXPECT_TRUE(std::filesystem::is_empty(files.path())) << "the portal's files are removed once read";
}

TEST_F(PortalSession, RefusalsAreClassifiedForWayland) {
  struct Case {
    const char* mode;  // "" for no portal on the bus
    const char* detail_start;
  };
  const Case cases[] = {
      {"deny", "capture failed: the screenshot portal request was denied"},
      {"", "capture failed: the screenshot portal is unavailable: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    portal.reset();
    if (*c.mode) start_portal(c.mode);
    auto outcome = capture::capture_desktop(false);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().text.rfind(c.detail_start, 0), 0u) << outcome.error().text;
    ASSERT_TRUE(outcome.error().classified);
    EXPECT_EQ(outcome.error().classified->code, "WAYLAND_RESTRICTED");
    auto probe = capture::probe_desktop_capture();
    ASSERT_FALSE(probe.ok());
    EXPECT_EQ(probe.error().code, "WAYLAND_RESTRICTED");
    EXPECT_NE(probe.error().message.find(c.detail_start), std::string::npos);
  }
}

TEST_F(PortalSession, AnAnswerFromAnotherConnectionIsIgnored) {
  start_portal("impostor");
  auto outcome = capture::capture_desktop(false);
  ASSERT_TRUE(outcome.ok()) << outcome.error().text;
  const DecodedWebp d = decode_webp(outcome->shots.at(0).webp);
  ASSERT_EQ(d.width, 64);
  const std::uint8_t* centre = &d.rgba[(24 * 64 + 32) * 4];
  EXPECT_NEAR(centre[0], 0x20, 8) << "the impostor's red image was taken";
  EXPECT_NEAR(centre[2], 0xc0, 8);
  EXPECT_TRUE(std::filesystem::exists(files / "impostor.png")) << "the impostor's file was deleted";
  EXPECT_FALSE(std::filesystem::exists(files / "screenshot-1.png"));
}

TEST_F(PortalSession, OnlyARegularLocalFileIsReadAndDeleted) {
  namespace fs = std::filesystem;
  TempDir elsewhere;
  const fs::path kept = elsewhere / "kept.png";
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 8, 8);
  gdk_pixbuf_fill(pb, 0x336699ff);
  ASSERT_TRUE(gdk_pixbuf_save(pb, kept.c_str(), "png", nullptr, nullptr));
  g_object_unref(pb);
  fs::create_symlink(kept, elsewhere / "link.png");
  fs::create_directory(elsewhere / "folder.png");
  fs::copy_file(kept, elsewhere / "a shot.png");
  const std::string base = "file://" + elsewhere.path().string();
  struct Case {
    const char* what;
    std::string uri;
    std::string error;  // empty: read and deleted
    fs::path untouched;
  };
  const std::string refused = "capture failed: the screenshot portal answered with ";
  const Case cases[] = {
      {"a symbolic link", base + "/link.png",
       refused + "something that is not a regular file: " + (elsewhere / "link.png").string(), elsewhere / "link.png"},
      {"a folder", base + "/folder.png",
       refused + "something that is not a regular file: " + (elsewhere / "folder.png").string(),
       elsewhere / "folder.png"},
      {"another scheme", "https://example.com/kept.png",
       refused + "a location that is not a local file: https://example.com/kept.png", kept},
      {"a file on another host", "file://elsewhere.example" + kept.string(),
       refused + "an unreadable location: file://elsewhere.example" + kept.string(), kept},
      {"an escaped name", base + "/a%20shot.png", "", elsewhere / "a shot.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    portal.reset();
    start_portal("uri", c.uri);
    auto outcome = capture::capture_desktop(false);
    if (c.error.empty()) {
      ASSERT_TRUE(outcome.ok()) << outcome.error().text;
      EXPECT_EQ(outcome->shots.at(0).width, 8u);
      EXPECT_FALSE(fs::exists(c.untouched));
    } else {
      ASSERT_FALSE(outcome.ok());
      EXPECT_EQ(outcome.error().text, c.error);
      EXPECT_TRUE(fs::exists(fs::symlink_status(c.untouched)));
    }
    EXPECT_TRUE(fs::exists(kept));
  }
}

TEST_F(PortalSession, AFileThatIsNoImageIsLeftWhereItIs) {
  TempDir elsewhere;
  const std::filesystem::path notes = elsewhere / "notes.png";
  { std::ofstream(notes) << "not a picture"; }
  start_portal("uri", "file://" + notes.string());
  auto outcome = capture::capture_desktop(false);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().text.rfind("capture failed: cannot read " + notes.string() + ": ", 0), 0u)
      << outcome.error().text;
  EXPECT_TRUE(std::filesystem::exists(notes)) << "only a decoded screenshot is removed";
}

TEST_F(PortalSession, SilentPortalIsGivenUpAfterTheTimeout) {
  start_portal("silent");
  capture::PortalScreens screens(capture::PortalOptions{std::chrono::milliseconds(300)});
  auto outcome = capture::capture_screens(screens, false, capture::SessionKind::from_environment());
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().text, "capture failed: the screenshot portal did not answer within 300 ms");
}

}  // namespace
}  // namespace quorvel::test
