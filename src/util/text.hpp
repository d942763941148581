#pragma once
#include <string>
#include <string_view>

namespace quorvel::util {

// Removes leading and trailing Unicode white space (the White_Space property)
// from UTF-8 text. Bytes that are not valid UTF-8 are kept as they are.
std::string_view trim_unicode(std::string_view text);

// The first `max_chars` characters (code points) of UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t max_chars);

// ASCII letters lower-cased; every other byte kept as it is.
std::string ascii_lower(std::string_view text);

// Replaces every byte sequence that is not valid UTF-8 with U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace quorvel::util
