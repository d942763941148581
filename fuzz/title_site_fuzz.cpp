// The sampler's whole way from a browser window to a site, for every browser
// name (as window classes spell them), both details, titles kept or not, a
// page address or none, private applications and a window that changed.
//
// Input: two selector bytes, then the title, then optionally a page address
// and privateApps entries, each after a 0xFF byte (never part of UTF-8).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/private_apps.hpp"
#include "fuzz_check.hpp"
#include "sites/browsers.hpp"
#include "sites/page_title.hpp"
#include "sites/site_address.hpp"
#include "sites/site_sample.hpp"
#include "sites/title_domain.hpp"

namespace {

using namespace quorvel;
using fuzz::require;

constexpr std::array<std::string_view, 32> kApps = {
    "chrome", "Google Chrome", "Google-chrome", "msedge", "Microsoft Edge", "firefox", "Mozilla Firefox",
    "firefox-esr", "Safari", "Brave", "Brave Browser", "Opera", "Vivaldi", "Arc", "Chromium", "chromium-browser",
    "Google  Chrome.exe", "FIREFOX.EXE", " \u00a0Brave\u2003Browser ", "MSEDGE.exe", "Firefox\tESR", "chrome.exe",
    "opera.EXE", "Chromium-Browser", "Brave-browser", "Microsoft-edge", "Vivaldi-stable", "Navigator", "code",
    "gnome-terminal", "Google Chrome Beta", ""};

std::vector<std::string_view> split_at_ff(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find('\xff');
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

bool title_site_chars(std::string_view site) {
  return site.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-.") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t s0 = data[0];
  const std::uint8_t s1 = data[1];
  const std::vector<std::string_view> parts = split_at_ff({reinterpret_cast<const char*>(data) + 2, size - 2});

  const std::string app(kApps[s0 & 31]);
  const bool full_url = (s0 & 32) != 0;
  const bool keep_titles = (s0 & 64) != 0;
  const bool window_changed = (s0 & 128) != 0;
  const bool apps_only = (s1 & 1) != 0;
  const bool no_title = (s1 & 2) != 0;

  sites::WindowInFront fg;
  if (!app.empty()) fg.app = app;
  if (!no_title) fg.title = std::string(parts[0]);
  std::optional<std::string> address;
  if (parts.size() > 1) address = std::string(parts[1]);
  std::vector<std::string> private_apps;
  for (std::size_t i = 2; i < parts.size(); ++i) private_apps.emplace_back(parts[i]);

  sites::SiteRules rules{apps_only ? "APPS" : "APPS_AND_SITES", keep_titles, full_url ? "FULL_URL" : "DOMAIN",
                         private_apps};
  const sites::WindowInFront again = window_changed ? sites::WindowInFront{"Terminal", fg.title} : fg;
  const auto sample = sites::sample_site(fg, rules, [&] { return again; }, address);

  const bool is_private_app = !private_apps.empty() &&
                              apps::is_private(apps::build_private_matcher(private_apps), fg.app, fg.title);
  const bool private_window = fg.title && sites::is_private_browsing(*fg.title);
  if (apps_only || !fg.app || !sites::is_browser(*fg.app) || is_private_app || private_window || window_changed) {
    require(!sample, "no site unless a browser's ordinary window stayed in front with sites on");
    return 0;
  }

  const auto detail = full_url ? sites::SiteDetail::FullUrl : sites::SiteDetail::Domain;
  const auto from_address = address ? sites::normalize_site(*address, detail) : std::nullopt;
  const auto from_title = fg.title ? sites::domain_from_title(*fg.title) : std::nullopt;
  const auto expected = from_address ? from_address : from_title;
  require(sample.has_value() == expected.has_value(), "a site exactly when the address or the title names one");
  if (!sample) return 0;
  require(sample->site == *expected, "the address's site first, else the title's");
  require(!sample->site.empty() && fuzz::char_count(sample->site) <= 256, "a site of 1 to 256 characters");
  if (!from_address) require(title_site_chars(sample->site), "a site from a title is an ASCII host");

  const auto page_title = keep_titles && fg.title ? sites::page_title_of(*fg.title) : std::nullopt;
  require(sample->page_title == page_title, "the page title only when titles are kept");
  if (page_title) {
    require(!page_title->empty() && fuzz::char_count(*page_title) <= 1024, "a page title of 1 to 1024 characters");
    require(!fuzz::starts_with_white_space(*page_title), "a page title is trimmed at its start");
    require(!fuzz::valid_utf8(*fg.title) || fuzz::valid_utf8(*page_title), "valid UTF-8 stays valid");
  }

  // Only a page address makes the detail matter.
  if (!address) {
    rules.site_detail = full_url ? "DOMAIN" : "FULL_URL";
    const auto other = sites::sample_site(fg, rules, [&] { return again; });
    require(other && other->site == sample->site, "a site from a title is the same with either detail");
  }
  return 0;
}
