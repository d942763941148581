#pragma once
// Stepping through UTF-8 text one character at a time, for rules that look at
// the character next to a host name or split a name at white space.
#include <cstddef>
#include <string_view>

namespace quorvel::sites {

// Bytes of the character that starts at `i` (1 for a byte that is not valid
// UTF-8, so a scan always moves on).
std::size_t char_length_at(std::string_view text, std::size_t i);

// The character that ends just before `end` (at most four bytes back).
std::string_view char_before(std::string_view text, std::size_t end);

// The character that starts at `i`.
std::string_view char_at(std::string_view text, std::size_t i);

// One character of Unicode white space.
bool is_white_space_char(std::string_view one_char);

}  // namespace quorvel::sites
