#include "sites/title_domain.hpp"

#include <algorithm>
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

bool is_token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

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

}  // namespace

std::vector<std::string> title_candidates(std::string_view title) {
  const std::string lower = apps::lower_case(title);
  const std::string_view text = lower;
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_token_char(text[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && is_token_char(text[i])) ++i;
    if (may_precede(char_before(text, start)) && may_follow(char_at(text, i))) {
      out.emplace_back(text.substr(start, i - start));
    }
  }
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

std::optional<std::string> domain_from_title(std::string_view title) {
  for (const std::string& candidate : title_candidates(title)) {
    if (!is_domain(candidate)) continue;
    return normalize_site(without_outer_dots(candidate), SiteDetail::Domain);
  }
  return std::nullopt;
}

}  // namespace quorvel::sites
