#include "sites/site_sample.hpp"

#include "apps/private_apps.hpp"
#include "sites/browsers.hpp"
#include "sites/page_title.hpp"
#include "sites/site_address.hpp"
#include "sites/title_domain.hpp"

namespace quorvel::sites {
namespace {

bool private_window(const std::optional<std::string>& title) { return title && is_private_browsing(*title); }

// Mostly the window has not changed: the same name and title need no second
// look (`fg` is known not to be a private window).
bool still_in_front(const WindowInFront& fg, const WindowInFront& now) {
  return now.app && (*now.app == *fg.app || normalized_app_name(*now.app) == normalized_app_name(*fg.app)) &&
         (now.title == fg.title || !private_window(now.title));
}

std::optional<std::string> site_of(const WindowInFront& fg, const SiteRules& rules,
                                   const std::optional<std::string>& page_address) {
  if (page_address) {
    if (auto site = normalize_site(*page_address, site_detail_of(rules.site_detail))) return site;
  }
  return fg.title ? domain_from_title(*fg.title) : std::nullopt;
}

}  // namespace

std::optional<SiteSample> sample_site(const WindowInFront& fg, const SiteRules& rules,
                                      const std::function<WindowInFront()>& window_now,
                                      const std::optional<std::string>& page_address) {
  if (rules.app_tracking != "APPS_AND_SITES" || !fg.app) return std::nullopt;
  if (!is_browser(*fg.app)) return std::nullopt;
  if (!rules.private_apps.empty() &&
      apps::is_private(apps::build_private_matcher(rules.private_apps), fg.app, fg.title)) {
    return std::nullopt;
  }
  if (private_window(fg.title)) return std::nullopt;
  if (!still_in_front(fg, window_now())) return std::nullopt;
  std::optional<std::string> site = site_of(fg, rules, page_address);
  if (!site) return std::nullopt;
  SiteSample sample{std::move(*site), std::nullopt};
  if (rules.capture_window_titles && fg.title) sample.page_title = page_title_of(*fg.title);
  return sample;
}

}  // namespace quorvel::sites
