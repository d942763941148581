// Which applications are browsers, which of their windows are private, and
// the page's title inside a browser window's title.
#include <gtest/gtest.h>

#include "sites/browsers.hpp"
#include "sites/page_title.hpp"

namespace quorvel::test {
namespace {

TEST(BrowsersTest, ApplicationNamesNormalised) {
  EXPECT_EQ(sites::normalized_app_name("  Google \t Chrome.EXE "), "google chrome");
  EXPECT_EQ(sites::normalized_app_name("Microsoft\u00a0Edge"), "microsoft edge");
  EXPECT_EQ(sites::normalized_app_name(".exe"), "");
}

TEST(BrowsersTest, WhichApplicationsAreBrowsers) {
  for (const char* name :
       {"chrome", "google chrome", "google-chrome", "msedge", "microsoft edge", "firefox", "mozilla firefox",
        "firefox-esr", "safari", "brave", "brave browser", "opera", "vivaldi", "arc", "chromium", "chromium-browser",
        "Google  Chrome.exe", "Firefox", "FIREFOX.EXE", " Microsoft\tEdge "}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(sites::is_browser(name));
  }
  for (const char* name : {"", "Editor", "Firefox Developer Edition", "chrome-remote-desktop", "googlechrome"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(sites::is_browser(name));
  }
}

TEST(BrowsersTest, PrivateBrowsingWindows) {
  for (const char* title :
       {"New Incognito Tab - Google Chrome", "Start - InPrivate - Microsoft Edge", "Mozilla Firefox Private Browsing",
        "Page (Private) - Brave", "Private Window - Safari", "Page - Private", "Page \u2014 Private",
        "PAGE - PRIVATE"}) {
    SCOPED_TRACE(title);
    EXPECT_TRUE(sites::is_private_browsing(title));
  }
  for (const char* title : {"Privacy policy - Firefox", "Page \u2013 Private", "private-window.example.com"}) {
    SCOPED_TRACE(title);
    EXPECT_FALSE(sites::is_private_browsing(title));
  }
}

TEST(PageTitleTest, TheBrowsersNameAfterTheLastSeparatorGoes) {
  struct Case {
    const char* name;
    std::string title;
    std::optional<std::string> page_title;
  };
  const Case cases[] = {
      {"hyphens, the last one before the browser", "X - Y - Google Chrome", "X - Y"},
      {"the tail names no browser", "X - Z", "X - Z"},
      {"an em dash", "Docs \u2014 Mozilla Firefox", "Docs"},
      {"an en dash", "Docs \u2013 Brave", "Docs"},
      {"the furthest right of different separators", "A \u2013 B - Firefox", "A \u2013 B"},
      {"a later separator with no browser", "A - Firefox \u2014 Notes", "A - Firefox \u2014 Notes"},
      {"a browser name followed by more", "Page - Mozilla Firefox Private Browsing", "Page"},
      {"a private-window marker", "Page - Incognito", "Page"},
      {"a browser name with .exe", "Report - Google Chrome.exe", "Report"},
      {"trimmed around and before the separator", "  Padded   - Firefox  ", "Padded"},
      {"no separator", "Google Chrome", "Google Chrome"},
      {"a hyphen without spaces", "Docs-Firefox", "Docs-Firefox"},
      {"blank", "  \t ", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sites::page_title_of(c.title), c.page_title);
  }
}

TEST(PageTitleTest, APageTitleKeepsItsFirst1024Characters) {
  std::string title;
  for (int i = 0; i < 1100; ++i) title += "\u00e9";
  title += " - Firefox";
  const std::optional<std::string> page = sites::page_title_of(title);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->size(), 2048u);
}

}  // namespace
}  // namespace quorvel::test
