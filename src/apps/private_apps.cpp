#include "apps/private_apps.hpp"

#include <algorithm>

#include "apps/lower_case.hpp"
#include "util/text.hpp"

namespace quorvel::apps {
namespace {

constexpr std::string_view kTitlePrefix = "title:";
constexpr std::string_view kExe = ".exe";

std::string normalised(std::string_view text) { return lower_case(util::trim_unicode(text)); }

std::string_view without_exe(std::string_view name) {
  if (name.ends_with(kExe)) name.remove_suffix(kExe.size());
  return name;
}

bool app_matches(const std::string& pattern, std::string_view name, std::string_view stem) {
  if (pattern.find('*') != std::string::npos) return glob_match(pattern, name) || glob_match(pattern, stem);
  return without_exe(pattern) == stem;
}

}  // namespace

// Works on bytes: a UTF-8 character never matches inside another one, so
// this is the same as matching characters, and "*" is the only wildcard.
bool glob_match(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // Let the last star take more characters and try again from there: up
      // to the next place where the character after the star comes.
      p = star + 1;
      ++resume;
      if (p < pattern.size() && pattern[p] != '*') {
        resume = text.find(pattern[p], resume);
        if (resume == std::string_view::npos) return false;
      }
      t = resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

PrivateAppMatcher build_private_matcher(const std::vector<std::string>& private_apps) {
  PrivateAppMatcher m;
  for (const std::string& raw : private_apps) {
    const std::string entry = normalised(raw);
    if (entry.starts_with(kTitlePrefix)) {
      // "title:" alone names nothing: neither a title nor an application.
      std::string rest(util::trim_unicode(std::string_view(entry).substr(kTitlePrefix.size())));
      if (!rest.empty()) m.title_patterns.push_back(std::move(rest));
    } else if (!entry.empty()) {
      m.app_patterns.push_back(entry);
    }
  }
  return m;
}

bool is_private(const PrivateAppMatcher& matcher, const std::optional<std::string>& app,
                const std::optional<std::string>& title) {
  // Most lists name applications only: a title nobody asks about is not
  // lower-cased.
  if (app && !matcher.app_patterns.empty()) {
    const std::string name = normalised(*app);
    const std::string_view stem = without_exe(name);
    if (!name.empty() && std::ranges::any_of(matcher.app_patterns,
                                             [&](const std::string& p) { return app_matches(p, name, stem); })) {
      return true;
    }
  }
  if (title && !matcher.title_patterns.empty()) {
    const std::string text = normalised(*title);
    if (!text.empty() && std::ranges::any_of(matcher.title_patterns,
                                             [&](const std::string& p) { return glob_match(p, text); })) {
      return true;
    }
  }
  return false;
}

}  // namespace quorvel::apps
