#include "util/text.hpp"

#include <cstdint>
#include <optional>

#include "util/utf8.hpp"

namespace quorvel::util {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Start of the code point that ends just before `end`, when it decodes cleanly.
std::optional<Utf8Char> decode_before(std::string_view s, std::size_t end) {
  for (std::size_t len = 1; len <= 4 && len <= end; ++len) {
    const std::size_t start = end - len;
    if ((static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) continue;
    auto d = decode_utf8_at(s, start);
    if (d && d->len == len) return d;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::string_view trim_unicode(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    auto d = decode_utf8_at(s, begin);
    if (!d || !is_white_space(d->cp)) break;
    begin += d->len;
  }
  std::size_t end = s.size();
  while (end > begin) {
    auto d = decode_before(s, end);
    if (!d || !is_white_space(d->cp)) break;
    end -= d->len;
  }
  return s.substr(begin, end - begin);
}

std::string_view first_chars(std::string_view s, std::size_t max_chars) {
  if (s.size() <= max_chars) return s;  // no character is shorter than a byte
  std::size_t i = 0, n = 0;
  while (i < s.size() && n < max_chars) {
    auto d = decode_utf8_at(s, i);
    i += d ? d->len : 1;
    ++n;
  }
  return s.substr(0, i);
}

std::string to_valid_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    if (auto d = decode_utf8_at(s, i)) {
      out.append(s.substr(i, d->len));
      i += d->len;
    } else {
      out.append("\xEF\xBF\xBD");
      ++i;
    }
  }
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace quorvel::util
