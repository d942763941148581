#pragma once
// Reading and writing single UTF-8 code points.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::util {

struct Utf8Char {
  char32_t cp;
  std::size_t len;  // bytes
};

// The code point at byte `i`, or nullopt when the bytes there are not valid
// UTF-8 (overlong forms and surrogates included).
std::optional<Utf8Char> decode_utf8_at(std::string_view s, std::size_t i);

void append_utf8(char32_t cp, std::string& out);

}  // namespace quorvel::util
