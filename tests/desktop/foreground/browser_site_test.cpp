// Web sites from real browser windows: chromium and firefox-esr under a real
// window manager, each showing a page of the test's in a normal and in a
// private window, sampled through the desktop host as the tick samples.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "host/desktop_host.hpp"
#include "support/scoped_env.hpp"
#include "support/xvfb_server.hpp"
#include "test_browser.hpp"
#include "window_manager.hpp"

namespace quorvel::test {
namespace {

// Browsers take seconds to start; a cold one under load, many more.
constexpr auto kWindowLimit = std::chrono::seconds(60);

struct BrowserCase {
  const char* name;
  BrowserWindow window;
  std::string page_title;  // the page's <title>, distinct per case
  std::string app, window_title;
  std::optional<std::string> site, page_title_sampled;
};

class BrowserSiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server = XvfbServer::start();
    ASSERT_NE(server, nullptr);
    dir = std::filesystem::temp_directory_path() / ("browser-sites-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    manager = WindowManager::start(server->display(), dir.string());
    ASSERT_NE(manager, nullptr);
    display.set("DISPLAY", server->display());
  }
  void TearDown() override {
    manager.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  std::string write_page(const std::string& name, const std::string& title) {
    const auto path = dir / name;
    std::ofstream(path) << "<!doctype html><html><head><meta charset=\"utf-8\"><title>" << title
                        << "</title></head><body><p>A page for the window title.</p></body></html>\n";
    return "file://" + path.string();
  }

  // The window in front once its title names the page; nullopt on time-out.
  std::optional<engine::ForegroundWindow> wait_for_window(const std::string& page_title) {
    const auto deadline = std::chrono::steady_clock::now() + kWindowLimit;
    while (std::chrono::steady_clock::now() < deadline) {
      engine::ForegroundWindow front = host.foreground_window();
      if (front.title && front.title->starts_with(page_title)) return front;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
  }

  // Opens the case's window and checks the sample under both site details:
  // sites found in titles are hosts either way.
  void check(const BrowserCase& c, int number) {
    SCOPED_TRACE(c.name);
    const std::string url = write_page("page-" + std::to_string(number) + ".html", c.page_title);
    const auto browser =
        start_browser(c.window, url, server->display(), dir / ("profile-" + std::to_string(number)));
    ASSERT_NE(browser, nullptr);
    const auto front = wait_for_window(c.page_title);
    ASSERT_TRUE(front) << "no window titled " << c.page_title << " within " << kWindowLimit.count() << " s";
    for (const char* detail : {"DOMAIN", "FULL_URL"}) {
      SCOPED_TRACE(detail);
      const engine::ForegroundSample sample = host.sample_foreground({"APPS_AND_SITES", true, detail, {}});
      EXPECT_EQ(sample.app, c.app);
      EXPECT_EQ(sample.title, c.window_title);
      EXPECT_EQ(sample.site, c.site);
      EXPECT_EQ(sample.page_title, c.page_title_sampled);
      EXPECT_FALSE(sample.is_private);
    }
  }

  std::unique_ptr<XvfbServer> server;
  std::filesystem::path dir;
  std::unique_ptr<WindowManager> manager;
  ScopedEnv display;
  host::DesktopHost host{nullptr};
};

TEST_F(BrowserSiteTest, BrowserWindowsGiveTheSiteInTheirTitleAndNoneWhenPrivate) {
  const BrowserCase cases[] = {
      {"chromium, a normal window", {Browser::chromium, false}, "Caf\xC3\xA9 notes | www.Docs.Alpha.test", "Chromium",
       "Caf\xC3\xA9 notes | www.Docs.Alpha.test - Chromium", "docs.alpha.test",
       "Caf\xC3\xA9 notes | www.Docs.Alpha.test"},
      {"firefox, a normal window", {Browser::firefox, false}, "docs.alpha.test/guide/intro \xE2\x80\x94 Caf\xC3\xA9 notes",
       "firefox-esr", "docs.alpha.test/guide/intro \xE2\x80\x94 Caf\xC3\xA9 notes \xE2\x80\x94 Mozilla Firefox",
       "docs.alpha.test", "docs.alpha.test/guide/intro \xE2\x80\x94 Caf\xC3\xA9 notes"},
      {"firefox, a private window", {Browser::firefox, true}, "Savings plan \xE2\x80\x94 bank.alpha.test",
       "firefox-esr", "Savings plan \xE2\x80\x94 bank.alpha.test \xE2\x80\x94 Mozilla Firefox Private Browsing",
       std::nullopt, std::nullopt},
  };
  int number = 0;
  for (const BrowserCase& c : cases) check(c, ++number);
}

// Chromium's incognito windows carry the same X11 title as its normal ones
// ("<page> - Chromium", no marker) and no property tells them apart, so the
// title rules record their site. Enable once the sampler can tell.
TEST_F(BrowserSiteTest, DISABLED_AChromiumIncognitoWindowGivesNoSite) {
  check({"chromium, an incognito window", {Browser::chromium, true}, "Savings plan \xE2\x80\x94 bank.alpha.test",
         "Chromium", "Savings plan \xE2\x80\x94 bank.alpha.test - Chromium", std::nullopt, std::nullopt},
        1);
}

}  // namespace
}  // namespace quorvel::test
