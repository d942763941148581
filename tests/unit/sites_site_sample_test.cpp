// The site sample of the window in front: only from a browser's ordinary
// window that stayed in front, with the page title when titles are kept.
#include <gtest/gtest.h>

#include <functional>

#include "sites/site_sample.hpp"

namespace quorvel::test {
namespace {

using sites::WindowInFront;

constexpr const char* kFirefoxTitle = "docs.alpha.test/guide \u2014 Mozilla Firefox";

sites::SiteRules sites_on() { return {"APPS_AND_SITES", true, "DOMAIN", {"KeePassXC", "title:*online banking*"}}; }

TEST(SiteSampleTest, WhenAWindowGivesASite) {
  struct Case {
    const char* name;
    WindowInFront fg;
    std::function<void(sites::SiteRules&)> rules;
    std::optional<WindowInFront> again;  // the second read; the same window when absent
    std::optional<std::string> site;
    std::optional<std::string> page_title;
  };
  const WindowInFront firefox{"Firefox", kFirefoxTitle};
  const auto same = [](sites::SiteRules&) {};
  const Case cases[] = {
      {"a browser with a host in its title", firefox, same, {}, "docs.alpha.test", "docs.alpha.test/guide"},
      {"titles not captured", firefox, [](auto& r) { r.capture_window_titles = false; }, {}, "docs.alpha.test", {}},
      {"applications only", firefox, [](auto& r) { r.app_tracking = "APPS"; }, {}, {}, {}},
      {"tracking off", firefox, [](auto& r) { r.app_tracking = "OFF"; }, {}, {}, {}},
      {"no application", {{}, kFirefoxTitle}, same, {}, {}, {}},
      {"not a browser", {"Editor", kFirefoxTitle}, same, {}, {}, {}},
      {"the browser is a private application", firefox, [](auto& r) { r.private_apps = {"firefox"}; }, {}, {}, {}},
      {"a private title pattern", {"Firefox", "My Online Banking - example.com"}, same, {}, {}, {}},
      {"no private applications", {"Firefox", "My Online Banking - example.com"},
       [](auto& r) { r.private_apps.clear(); }, {}, "example.com", "My Online Banking - example.com"},
      {"a private-browsing window", {"Firefox", "example.com \u2014 Mozilla Firefox Private Browsing"}, same, {}, {},
       {}},
      {"another application came to the front", firefox, same, WindowInFront{"Editor", "notes"}, {}, {}},
      {"nothing in front any more", firefox, same, WindowInFront{}, {}, {}},
      {"the same browser, named differently", firefox, same, WindowInFront{"  FIREFOX.exe", "other"},
       "docs.alpha.test", "docs.alpha.test/guide"},
      {"the same browser, now a private window", firefox, same, WindowInFront{"Firefox", "New Incognito Tab"}, {},
       {}},
      {"a title without a domain", {"Google Chrome", "New Tab - Google Chrome"}, same, {}, {}, {}},
      {"no title", {"Google Chrome", {}}, same, {}, {}, {}},
      {"a host with www.", {"chromium", "www.example.org | News"}, same, {}, "example.org", "www.example.org | News"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sites::SiteRules rules = sites_on();
    c.rules(rules);
    const WindowInFront again = c.again.value_or(c.fg);
    const auto sample = sites::sample_site(c.fg, rules, [&] { return again; });
    EXPECT_EQ(sample ? std::optional(sample->site) : std::nullopt, c.site);
    EXPECT_EQ(sample ? sample->page_title : std::nullopt, c.page_title);
  }
}

TEST(SiteSampleTest, APageAddressComesBeforeTheTitleAndKeepsThePathOnlyForFullUrl) {
  struct Case {
    const char* name;
    const char* detail;
    std::optional<std::string> address;
    std::string site;
  };
  const Case cases[] = {
      {"host only", "DOMAIN", "https://docs.alpha.test/guide/start?x=1", "docs.alpha.test"},
      {"host and path", "FULL_URL", "https://docs.alpha.test/guide/start?x=1", "docs.alpha.test/guide/start"},
      {"the browser's own page", "FULL_URL", "about:preferences", "Browser page"},
      {"an address without a host: the title's", "FULL_URL", "mailto:ann@example.com", "docs.alpha.test"},
      {"no address: the title's, always a host", "FULL_URL", std::nullopt, "docs.alpha.test"},
  };
  const WindowInFront firefox{"Firefox", kFirefoxTitle};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sites::SiteRules rules = sites_on();
    rules.site_detail = c.detail;
    const auto sample = sites::sample_site(firefox, rules, [&] { return firefox; }, c.address);
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->site, c.site);
  }
}

TEST(SiteSampleTest, TheWindowIsReadAgainOnlyForAnOrdinaryBrowserWindow) {
  int reads = 0;
  const auto count = [&] {
    ++reads;
    return WindowInFront{"Firefox", kFirefoxTitle};
  };
  sites::sample_site({"Editor", kFirefoxTitle}, sites_on(), count);
  sites::sample_site({"KeePassXC", kFirefoxTitle}, sites_on(), count);
  sites::sample_site({"Firefox", "New Incognito Tab"}, sites_on(), count);
  EXPECT_EQ(reads, 0);
  EXPECT_TRUE(sites::sample_site({"Firefox", kFirefoxTitle}, sites_on(), count));
  EXPECT_EQ(reads, 1);
}

}  // namespace
}  // namespace quorvel::test
