#pragma once
// The private-application rule: the policy's `privateApps` entries name
// applications, or with "title:" window titles, whose titles are never
// recorded and in front of which no screenshot is taken.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::apps {

struct PrivateAppMatcher {
  std::vector<std::string> app_patterns;    // lower-cased
  std::vector<std::string> title_patterns;  // lower-cased, without "title:"
};

PrivateAppMatcher build_private_matcher(const std::vector<std::string>& private_apps);

bool is_private(const PrivateAppMatcher& matcher, const std::optional<std::string>& app,
                const std::optional<std::string>& title);

// "*" matches any run of characters, the empty one included; every other
// character only itself; the pattern covers the whole text.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace quorvel::apps
