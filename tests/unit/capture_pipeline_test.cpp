#include <gtest/gtest.h>
#include <webp/decode.h>

#include <deque>
#include <string>

#include "capture/capture_pipeline.hpp"
#include "capture/perceptual_hash.hpp"
#include "capture/privacy_blur.hpp"
#include "capture/process_frames.hpp"
#include "capture/solid_colour_screens.hpp"
#include "capture_test_images.hpp"
#include "support/webp_decode.hpp"

namespace quorvel::test {
namespace {

using capture::RgbaImage;
using capture::SessionKind;

const SessionKind kX11Session{std::string("x11"), false};
const SessionKind kWaylandSession{std::string("wayland"), false};

// A backend that hands out given images, or fails where it is told to.
class ScriptedScreens final : public capture::ScreenSource {
 public:
  std::optional<std::string> list_error;
  std::vector<RgbaImage> images;
  std::optional<std::size_t> fail_at;
  std::size_t captured = 0;

  Result<std::vector<capture::MonitorArea>, std::string> list_monitors() override {
    if (list_error) return Err{*list_error};
    std::vector<capture::MonitorArea> areas;
    for (std::size_t i = 0; i < images.size(); ++i) {
      areas.push_back({i, "m" + std::to_string(i), 0, 0, images[i].width, images[i].height});
    }
    return areas;
  }
  Result<RgbaImage, std::string> capture_monitor(const capture::MonitorArea& m) override {
    if (fail_at == m.index) return Err{std::string("the monitor went away")};
    ++captured;
    return images[m.index];
  }
};

struct Size {
  int w = 0, h = 0;
  bool operator==(const Size&) const = default;
};

Size webp_size(const std::vector<std::uint8_t>& bytes) {
  Size s;
  if (!WebPGetInfo(bytes.data(), bytes.size(), &s.w, &s.h)) return {-1, -1};
  return s;
}

std::vector<std::uint8_t> from_data_url(const std::string& url) {
  const std::string prefix = "data:image/webp;base64,";
  if (url.rfind(prefix, 0) != 0) return {};
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<std::uint8_t> out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : url.substr(prefix.size())) {
    if (c == '=') break;
    acc = acc << 6 | static_cast<std::uint32_t>(kAlphabet.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
    }
  }
  return out;
}

TEST(CapturePipeline, GrabFailuresAreClassifiedWithTheirTexts) {
  struct Case {
    const char* name;
    std::optional<std::string> list_error;
    std::size_t monitors;
    std::optional<std::size_t> fail_at;
    const char* detail;
  };
  const Case cases[] = {
      {"listing fails", std::string("no RandR"), 2, std::nullopt, "could not enumerate monitors: no RandR"},
      {"no monitors", std::nullopt, 0, std::nullopt, "no monitors were found"},
      {"second monitor fails", std::nullopt, 3, 1, "capture failed: the monitor went away"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedScreens screens;
    screens.list_error = c.list_error;
    screens.images.assign(c.monitors, solid_image(8, 8, 0xffffff));
    screens.fail_at = c.fail_at;

    auto shot = capture::capture_screens(screens, false, kX11Session);
    ASSERT_FALSE(shot.ok());
    EXPECT_EQ(shot.error().text, c.detail);
    ASSERT_TRUE(shot.error().classified);
    EXPECT_EQ(shot.error().classified->code, "SCREEN_CAPTURE_BLOCKED");
    EXPECT_EQ(shot.error().classified->message, std::string("Screen capture is unavailable (") + c.detail + ").");
    EXPECT_LE(screens.captured, 1u) << "capturing stops at the first failure";

    auto probe = capture::probe_screens(screens, kWaylandSession);
    ASSERT_FALSE(probe.ok());
    EXPECT_EQ(probe.error().code, "WAYLAND_RESTRICTED");
    EXPECT_NE(probe.error().message.find(c.detail), std::string::npos);
  }
}

TEST(CapturePipeline, OneMonitorWithContentCarriesTheBlackOne) {
  capture::SolidColourScreens screens({{640, 480, 0x000000}, {800, 600, 0x336699}});
  EXPECT_TRUE(capture::probe_screens(screens, kX11Session).ok());
  auto outcome = capture::capture_screens(screens, false, kX11Session);
  ASSERT_TRUE(outcome.ok()) << outcome.error().text;
  ASSERT_EQ(outcome->shots.size(), 2u);
  EXPECT_EQ(outcome->shots[0].monitor_index, 0u);
  EXPECT_EQ(webp_size(outcome->shots[0].webp), (Size{640, 480})) << "the black monitor is stored too";
  EXPECT_EQ(outcome->shots[1].monitor_index, 1u);
  EXPECT_EQ(webp_size(outcome->shots[1].webp), (Size{800, 600}));
  EXPECT_EQ(outcome->shots[1].width, 800u);
  EXPECT_FALSE(outcome->shots[1].blurred);
}

TEST(CapturePipeline, AllBlackFailsClassified) {
  capture::SolidColourScreens screens({{640, 480, 0x000000}, {320, 200, 0x000000}});
  for (const auto& [session, code] : {std::pair{kX11Session, "SCREEN_CAPTURE_BLOCKED"}, std::pair{kWaylandSession, "WAYLAND_RESTRICTED"}}) {
    auto probe = capture::probe_screens(screens, session);
    ASSERT_FALSE(probe.ok());
    EXPECT_EQ(probe.error().code, code);
    EXPECT_NE(probe.error().message.find("every captured pixel was black"), std::string::npos);
    auto outcome = capture::capture_screens(screens, true, session);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().text, "every captured pixel was black");
    ASSERT_TRUE(outcome.error().classified);
    EXPECT_EQ(outcome.error().classified->code, code);
  }
  // Alpha is no colour: black pixels with alpha 0 are still black.
  RgbaImage clear = solid_image(4, 4, 0);
  for (std::size_t i = 3; i < clear.pixels.size(); i += 4) clear.pixels[i] = 0;
  EXPECT_FALSE(capture::process_frames({clear}, false, kX11Session).ok());
  clear.pixels[4 * 4 * 4 - 2] = 1;  // one blue byte in the last pixel
  EXPECT_TRUE(capture::process_frames({clear}, false, kX11Session).ok());
}

TEST(CapturePipeline, SizesOfShotsAndThumbnails) {
  struct Case {
    std::uint32_t w, h;
    Size shot, thumb;
    bool blur;
  };
  const Case cases[] = {
      {3840, 2160, {1600, 900}, {360, 203}, false},
      {1000, 3000, {1000, 3000}, {360, 1080}, false},
      {5, 40, {5, 40}, {5, 40}, true},  // shrinks to 1 pixel across for the blur
      {300, 7, {300, 7}, {300, 7}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    auto outcome = capture::process_frames({checkerboard(c.w, c.h, 3)}, c.blur, kX11Session);
    ASSERT_TRUE(outcome.ok()) << outcome.error().text;
    ASSERT_EQ(outcome->shots.size(), 1u);
    const auto& shot = outcome->shots[0];
    EXPECT_EQ(webp_size(shot.webp), c.shot);
    EXPECT_EQ((Size{int(shot.width), int(shot.height)}), c.shot);
    EXPECT_EQ(shot.blurred, c.blur);
    ASSERT_TRUE(outcome->thumbnail_data_url);
    EXPECT_EQ(webp_size(from_data_url(*outcome->thumbnail_data_url)), c.thumb);
  }
}

TEST(CapturePipeline, ThumbnailShowsTheFirstMonitor) {
  auto outcome = capture::process_frames({solid_image(400, 300, 0xd02020), solid_image(400, 300, 0x2020d0)}, false, kX11Session);
  ASSERT_TRUE(outcome.ok());
  ASSERT_TRUE(outcome->thumbnail_data_url);
  const auto rgba = decode_webp(from_data_url(*outcome->thumbnail_data_url)).rgba;
  ASSERT_FALSE(rgba.empty());
  EXPECT_NEAR(rgba[0], 0xd0, 12);
  EXPECT_NEAR(rgba[2], 0x20, 12);
}

TEST(CapturePipeline, BlurAppliesToTheStoredImageAndTheHash) {
  const RgbaImage frame = checkerboard(640, 480, 4);
  auto sharp = capture::process_frames({frame}, false, kX11Session);
  auto blurred = capture::process_frames({frame}, true, kX11Session);
  ASSERT_TRUE(sharp.ok() && blurred.ok());
  EXPECT_EQ(sharp->shots[0].phash, capture::perceptual_hash(frame));
  EXPECT_EQ(blurred->shots[0].phash, capture::perceptual_hash(capture::privacy_blur(frame)));
  // The hash is of what is stored: the blurred picture's, not the sharp one's.
  EXPECT_NE(blurred->shots[0].phash, sharp->shots[0].phash);

  // How far the decoded pixels stray from mid grey: large for the sharp
  // checkerboard, small once blurred.
  const auto spread = [](const std::vector<std::uint8_t>& webp) {
    const auto rgba = decode_webp(webp).rgba;
    int far = 0;
    for (std::size_t i = 0; i < rgba.size(); i += 4) far = std::max(far, std::abs(rgba[i] - 128));
    return far;
  };
  EXPECT_GT(spread(sharp->shots[0].webp), 100);
  EXPECT_LT(spread(blurred->shots[0].webp), 30);
}

TEST(CapturePipeline, EncodingFailureIsNotClassified) {
  // libwebp refuses a picture taller than 16383 pixels.
  auto outcome = capture::process_frames({solid_image(8, 8, 0xffffff), solid_image(1, 20000, 0xffffff)}, false, kWaylandSession);
  ASSERT_FALSE(outcome.ok());
  EXPECT_FALSE(outcome.error().classified);
  EXPECT_EQ(outcome.error().text, "webp encoding failed: VP8_ENC_ERROR_BAD_DIMENSION");
}

}  // namespace
}  // namespace quorvel::test
