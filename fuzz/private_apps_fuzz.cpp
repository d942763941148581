// privateApps entries, an application name and a title from the input: the
// glob against a plain table-driven matcher, and the rule against its own
// entries taken one at a time, against ASCII case and against the window's
// own name used as an entry.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/lower_case.hpp"
#include "apps/private_apps.hpp"
#include "fuzz_check.hpp"

namespace {

using namespace quorvel;
using fuzz::require;

// Whether `pattern` covers `text`, "*" being any run of bytes: row by row over
// the text, slow and obviously right.
bool reference_glob(std::string_view pattern, std::string_view text) {
  std::vector<char> row(pattern.size() + 1, 0);  // row[j]: pattern[0, j) covers text[0, i)
  row[0] = 1;
  for (std::size_t j = 1; j <= pattern.size(); ++j) row[j] = row[j - 1] && pattern[j - 1] == '*';
  for (char c : text) {
    std::vector<char> next(pattern.size() + 1, 0);
    for (std::size_t j = 1; j <= pattern.size(); ++j) {
      const char p = pattern[j - 1];
      next[j] = p == '*' ? (next[j - 1] || row[j]) : (row[j - 1] && p == c);
    }
    row = std::move(next);
  }
  return row[pattern.size()] != 0;
}

std::optional<std::string> maybe_text(FuzzedDataProvider& in) {
  if (!in.ConsumeBool()) return std::nullopt;
  return in.ConsumeRandomLengthString(300);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<std::string> entries(in.ConsumeIntegralInRange<std::size_t>(0, 6));
  for (std::string& e : entries) e = in.ConsumeRandomLengthString(120);
  const std::optional<std::string> app = maybe_text(in);
  const std::optional<std::string> title = maybe_text(in);

  for (const std::string& e : entries) {
    if (e.size() <= 64 && app && app->size() <= 64) {
      require(apps::glob_match(e, *app) == reference_glob(e, *app), "the glob matches as the reference does");
    }
  }

  const apps::PrivateAppMatcher matcher = apps::build_private_matcher(entries);
  const bool whole = apps::is_private(matcher, app, title);
  bool any = false;
  for (const std::string& e : entries) any = any || apps::is_private(apps::build_private_matcher({e}), app, title);
  require(whole == any, "the list is private exactly when one of its entries is");
  require(apps::is_private(matcher, app ? std::optional(fuzz::ascii_upper(*app)) : std::nullopt,
                           title ? std::optional(fuzz::ascii_upper(*title)) : std::nullopt) == whole,
          "ASCII case does not matter");

  const std::string_view app_name = app ? util::trim_unicode(*app) : std::string_view();
  // An entry whose lower case begins with "title:" (a dotted capital I too)
  // names a title.
  if (!app_name.empty() && !apps::lower_case(app_name).starts_with("title:")) {
    require(apps::is_private(apps::build_private_matcher({*app}), app, std::nullopt),
            "an application named as an entry is private");
  }
  if (title && !util::trim_unicode(*title).empty()) {
    require(apps::is_private(apps::build_private_matcher({"title:" + *title}), std::nullopt, title),
            "a title named as a title entry is private");
  }
  return 0;
}
