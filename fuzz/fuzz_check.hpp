#pragma once
// What the fuzz targets share: a broken property stops the run like a crash,
// with its name, so libFuzzer keeps the input.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "util/text.hpp"
#include "util/utf8.hpp"

namespace quorvel::fuzz {

inline void require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

inline bool valid_utf8(std::string_view text) { return util::to_valid_utf8(text) == text; }

// Characters as the cutting rules count them: a byte that is not valid UTF-8
// is one.
inline std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++n) {
    const auto d = util::decode_utf8_at(text, i);
    i += d ? d->len : 1;
  }
  return n;
}

inline bool starts_with_white_space(std::string_view text) {
  const std::string_view trimmed = util::trim_unicode(text);
  return !text.empty() && (trimmed.empty() || trimmed.data() != text.data());
}

inline std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace quorvel::fuzz
