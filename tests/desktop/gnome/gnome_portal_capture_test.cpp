// Screenshots on a real headless GNOME Shell through the real desktop
// portal and its GNOME backend: the user's answer to "Allow Applications to
// Take Screenshots?" given beforehand through the permission store, as GNOME
// keeps it after the first dialog.
#include <gtest/gtest.h>

#include <filesystem>

#include <cstdio>
#include <sstream>

#include "gnome_session_fixture.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

// What the probe printed, by the first word of each line.
struct ProbeRun {
  std::string probe;    // "ok PATH" or "error CODE MESSAGE"
  std::string capture;  // "error CODE MESSAGE", or empty when it gave shots
  std::vector<std::pair<unsigned, unsigned>> shots;
};

ProbeRun parse(const std::string& output) {
  ProbeRun run;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("probe ", 0) == 0) run.probe = line.substr(6);
    if (line.rfind("capture ", 0) == 0) run.capture = line.substr(8);
    unsigned w = 0, h = 0;
    if (std::sscanf(line.c_str(), "shot %u %u", &w, &h) == 2) run.shots.emplace_back(w, h);
  }
  return run;
}

class GnomePortalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shell = start_shell({.extensions = {}, .bus_names = {}, .shell = true, .portal = true});
    ASSERT_NE(shell, nullptr);
  }

  // The probe and one capture, run as the session's user as the agent is.
  ProbeRun capture_as_user() {
    auto output = shell->run_as_user({test_program(GNOME_CAPTURE_PROBE_PATH), shell->wayland_socket()});
    if (!output) {
      ADD_FAILURE() << output.error();
      return {};
    }
    return parse(*output);
  }

  // The images GNOME saved anywhere in the user's home.
  std::vector<std::string> saved_images() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(shell->home(), ec)) {
      if (entry.path().extension() == ".png") out.push_back(entry.path().string());
    }
    return out;
  }

  std::unique_ptr<GnomeShellSession> shell;
};

TEST_F(GnomePortalTest, AllowedScreenshotIsCutIntoTheTwoMonitorsAndGnomesFileRemoved) {
  const auto granted = shell->set_screenshot_permission("yes");
  ASSERT_TRUE(granted.ok()) << granted.error() << "\n" << shell->log_tail();
  const ProbeRun run = capture_as_user();
  EXPECT_EQ(run.probe, "ok screen capture through the desktop portal") << shell->log_tail();
  EXPECT_EQ(run.capture, "") << shell->log_tail();
  // The virtual monitors side by side, each at its own size.
  EXPECT_EQ(run.shots, (std::vector<std::pair<unsigned, unsigned>>{{1280, 720}, {800, 600}}));
  // The probe's image and the capture's: neither is left behind.
  EXPECT_EQ(saved_images(), std::vector<std::string>{});
}

TEST_F(GnomePortalTest, RefusedScreenshotSaysWhereToAllowIt) {
  const auto refused = shell->set_screenshot_permission("no");
  ASSERT_TRUE(refused.ok()) << refused.error() << "\n" << shell->log_tail();
  const ProbeRun run = capture_as_user();
  ASSERT_EQ(run.probe.rfind("error WAYLAND_RESTRICTED ", 0), 0u) << run.probe;
  const std::string text = run.probe.substr(25);
  // What happened, and the two ways to be asked again.
  for (const char* part : {"portal refused the screenshot", "Allow Applications to Take Screenshots?",
                           "Settings \u2192 Apps \u2192 Quorvel", "flatpak permission-remove screenshot screenshot"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << " in: " << text;
  }
  // The capture fails the same way: never a black image.
  EXPECT_EQ(run.capture, run.probe);
  EXPECT_TRUE(run.shots.empty());
  EXPECT_EQ(saved_images(), std::vector<std::string>{});
}

}  // namespace
}  // namespace quorvel::test
