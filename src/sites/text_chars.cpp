#include "sites/text_chars.hpp"

#include "util/text.hpp"

namespace quorvel::sites {
namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t expected_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

}  // namespace

std::size_t char_length_at(std::string_view text, std::size_t i) {
  const std::size_t len = expected_length(static_cast<unsigned char>(text[i]));
  if (i + len > text.size()) return 1;
  for (std::size_t k = 1; k < len; ++k) {
    if (!is_continuation(text[i + k])) return 1;
  }
  return len;
}

std::string_view char_before(std::string_view text, std::size_t end) {
  std::size_t start = end;
  while (start > 0 && end - start < 4) {
    --start;
    if (!is_continuation(text[start])) break;
  }
  if (start < end && char_length_at(text, start) == end - start) return text.substr(start, end - start);
  return end > 0 ? text.substr(end - 1, 1) : std::string_view();
}

std::string_view char_at(std::string_view text, std::size_t i) {
  return i < text.size() ? text.substr(i, char_length_at(text, i)) : std::string_view();
}

// The trimming rule already knows Unicode's white space: a character it
// trims away entirely is one.
bool is_white_space_char(std::string_view one_char) {
  // Asked for every character of a name; most are ASCII.
  if (one_char.size() == 1) return one_char[0] == ' ' || (one_char[0] >= '\t' && one_char[0] <= '\r');
  return !one_char.empty() && util::trim_unicode(one_char).empty();
}

}  // namespace quorvel::sites
