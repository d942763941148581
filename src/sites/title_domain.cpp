#include "sites/title_domain.hpp"

#include <algorithm>
#include <array>
#include <iterator>

#include "apps/lower_case.hpp"
#include "sites/site_address.hpp"
#include "sites/text_chars.hpp"

namespace quorvel::sites {
namespace {

// File names look like domains in editors' and viewers' titles.
constexpr std::string_view kFileEndings[] = {
    "md", "rs", "js", "ts", "tsx", "jsx", "py", "txt", "html", "htm", "pdf", "png", "jpg", "jpeg",
    "gif", "svg", "json", "exe", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "csv", "zip", "log", "sh",
    "go", "rb", "java", "css", "xml", "yml", "yaml", "toml", "lock", "webp", "mp4", "mp3"};

constexpr std::string_view kMiddleDot = "\u00b7";
constexpr std::string_view kEnDash = "\u2013";
constexpr std::string_view kEmDash = "\u2014";

constexpr auto kTokenChars = [] {
  std::array<bool, 256> table{};
  for (char c = 'a'; c <= 'z'; ++c) table[static_cast<unsigned char>(c)] = true;
  for (char c = '0'; c <= '9'; ++c) table[static_cast<unsigned char>(c)] = true;
  table['-'] = table['.'] = true;
  return table;
}();

bool is_token_char(char c) { return kTokenChars[static_cast<unsigned char>(c)]; }

bool is_separating_mark(std::string_view ch) {
  return ch == kMiddleDot || ch == kEnDash || ch == kEmDash || is_white_space_char(ch);
}

bool may_precede(std::string_view ch) {
  return ch.empty() || ch == "\"" || ch == "'" || ch == "(" || ch == "[" || ch == "|" || is_separating_mark(ch);
}

bool may_follow(std::string_view ch) {
  return ch.empty() || ch == "\"" || ch == "'" || ch == ")" || ch == "," || ch == "/" || ch == ":" || ch == "]" ||
         ch == "|" || is_separating_mark(ch);
}

std::string_view without_outer_dots(std::string_view s) {
  while (s.starts_with('.')) s.remove_prefix(1);
  while (s.ends_with('.')) s.remove_suffix(1);
  return s;
}

bool is_top_level_label(std::string_view label) {
  return label.size() >= 2 && std::ranges::all_of(label, [](char c) { return c >= 'a' && c <= 'z'; }) &&
         std::ranges::find(kFileEndings, label) == std::end(kFileEndings);
}

// Hands each candidate of the lower-cased title to `take` until it says it is
// done; with `dotted_only` just those with a dot, as every domain has one.
template <typename Take>
void scan_candidates(std::string_view text, bool dotted_only, Take take) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (dotted_only) {
      // Straight to the token around the next dot; the token before ended
      // at `i`, so the walk back stops after it.
      const std::size_t dot = text.find('.', i);
      if (dot == std::string_view::npos) return;
      for (i = dot; i > 0 && is_token_char(text[i - 1]);) --i;
    } else if (!is_token_char(text[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && is_token_char(text[i])) ++i;
    if (may_precede(char_before(text, start)) && may_follow(char_at(text, i)) &&
        take(text.substr(start, i - start))) {
      return;
    }
  }
}

}  // namespace

std::vector<std::string> title_candidates(std::string_view title) {
  std::vector<std::string> out;
  scan_candidates(apps::lower_case(title), false, [&](std::string_view candidate) {
    out.emplace_back(candidate);
    return false;
  });
  return out;
}

bool is_domain(std::string_view candidate) {
  candidate = without_outer_dots(candidate);
  std::size_t labels = 0;
  std::string_view last;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = candidate.find('.', start);
    last = candidate.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (last.empty() || last.front() == '-' || last.back() == '-') return false;
    ++labels;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return labels >= 2 && is_top_level_label(last);
}

// Most words of a title are candidates; only the first domain is wanted.
std::optional<std::string> domain_from_title(std::string_view title) {
  std::optional<std::string> site;
  scan_candidates(apps::lower_case(title), true, [&](std::string_view candidate) {
    if (!is_domain(candidate)) return false;
    site = normalize_site(without_outer_dots(candidate), SiteDetail::Domain);
    return true;
  });
  return site;
}

}  // namespace quorvel::sites
