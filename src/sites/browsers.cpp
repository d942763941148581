#include "sites/browsers.hpp"

#include <algorithm>
#include <iterator>

#include "apps/lower_case.hpp"
#include "sites/text_chars.hpp"
#include "util/text.hpp"

namespace quorvel::sites {
namespace {

constexpr std::string_view kBrowserNames[] = {
    "chrome", "google chrome", "google-chrome", "msedge", "microsoft edge", "firefox",
    "mozilla firefox", "firefox-esr", "safari", "brave", "brave browser", "opera",
    "vivaldi", "arc", "chromium", "chromium-browser"};

constexpr std::string_view kPrivateMarkers[] = {
    "incognito", "inprivate", "private browsing", "(private)", "private window", "- private", "\u2014 private"};

}  // namespace

std::string normalized_app_name(std::string_view name) {
  std::string joined;
  bool pending_space = false;
  for (std::size_t i = 0; i < name.size();) {
    const std::string_view ch = char_at(name, i);
    i += ch.size();
    if (is_white_space_char(ch)) {
      pending_space = !joined.empty();
      continue;
    }
    if (pending_space) joined.push_back(' ');
    pending_space = false;
    joined.append(ch);
  }
  std::string lower = apps::lower_case(joined);
  if (lower.ends_with(".exe")) lower.resize(lower.size() - 4);
  return std::string(util::trim_unicode(lower));
}

bool is_browser(std::string_view app) {
  const std::string name = normalized_app_name(app);
  return std::ranges::find(kBrowserNames, name) != std::end(kBrowserNames);
}

bool is_private_browsing(std::string_view title) {
  const std::string lower = apps::lower_case(title);
  return std::ranges::any_of(kPrivateMarkers,
                             [&](std::string_view m) { return lower.find(m) != std::string::npos; });
}

bool names_browser(std::string_view tail) {
  const std::string name = normalized_app_name(tail);
  return std::ranges::any_of(kBrowserNames, [&](std::string_view b) { return name.starts_with(b); }) ||
         is_private_browsing(tail);
}

}  // namespace quorvel::sites
