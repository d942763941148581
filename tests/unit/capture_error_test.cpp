#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/scoped_env.hpp"
#include "capture/capture_error.hpp"

namespace quorvel::test {
namespace {

using capture::SessionKind;

constexpr const char* kBlocked = "SCREEN_CAPTURE_BLOCKED";
constexpr const char* kWayland = "WAYLAND_RESTRICTED";

TEST(CaptureErrorClassification, CodeFollowsTheSession) {
  struct Case {
    std::optional<std::string> xdg;
    bool wayland_display;
    const char* code;
  };
  const Case cases[] = {
      {std::nullopt, false, kBlocked}, {"x11", false, kBlocked},   {"wayland", false, kWayland},
      {"Wayland", false, kWayland},    {"WAYLAND", false, kWayland}, {"x11", true, kWayland},
      {std::nullopt, true, kWayland},  {"wayland2", false, kBlocked}, {"", false, kBlocked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.xdg ? *c.xdg : "<unset>") << " / " << c.wayland_display);
    EXPECT_EQ(capture::classify_capture_failure("x", SessionKind{c.xdg, c.wayland_display}).code, c.code);
  }
}

TEST(CaptureErrorClassification, MessagesEmbedTheDetail) {
  const auto blocked = capture::classify_capture_failure("every captured pixel was black", SessionKind{});
  EXPECT_EQ(blocked.message, "Screen capture is unavailable (every captured pixel was black).");
  const auto wayland = capture::classify_capture_failure("no monitors were found", SessionKind{"wayland", false});
  EXPECT_EQ(wayland.message,
            "Screen capture is restricted in this Wayland session (no monitors were found). Log out and choose an "
            "\u201cXorg\u201d session on the login screen, or approve the screen-sharing portal prompt.");
}

// Sets the two variables for one test and puts the old values back.
class SessionEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.unset("XDG_SESSION_TYPE");
    env_.unset("WAYLAND_DISPLAY");
  }
  ScopedEnv env_;
};

TEST_F(SessionEnvironment, ReadsBothVariables) {
  EXPECT_EQ(capture::classify_capture_failure("x", SessionKind::from_environment()).code, kBlocked);

  setenv("XDG_SESSION_TYPE", "Wayland", 1);
  auto kind = SessionKind::from_environment();
  EXPECT_EQ(kind.xdg_session_type, "Wayland");
  EXPECT_EQ(capture::classify_capture_failure("x", kind).code, kWayland);

  setenv("XDG_SESSION_TYPE", "x11", 1);
  setenv("WAYLAND_DISPLAY", "", 1);  // set, even empty
  kind = SessionKind::from_environment();
  EXPECT_TRUE(kind.wayland_display_set);
  EXPECT_EQ(capture::classify_capture_failure("x", kind).code, kWayland);

  unsetenv("WAYLAND_DISPLAY");
  EXPECT_EQ(capture::classify_capture_failure("x", SessionKind::from_environment()).code, kBlocked);
}

TEST_F(SessionEnvironment, SessionTypeThatIsNotUtf8IsIgnored) {
  setenv("XDG_SESSION_TYPE", "wayland\xff", 1);
  EXPECT_EQ(SessionKind::from_environment().xdg_session_type, std::nullopt);
  setenv("XDG_SESSION_TYPE", "w\xc3\xa4yland", 1);
  EXPECT_EQ(SessionKind::from_environment().xdg_session_type, "w\xc3\xa4yland");
}

}  // namespace
}  // namespace quorvel::test
