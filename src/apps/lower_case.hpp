#pragma once
#include <string>
#include <string_view>

namespace quorvel::apps {

// UTF-8 text lower-cased by the simple (one character to one) Unicode
// mappings of the scripts application names and window titles come in most:
// Latin with its supplements and extensions, Greek, Cyrillic, Armenian and
// the full-width Latin letters. Other characters and bytes that are not
// valid UTF-8 are kept as they are.
std::string lower_case(std::string_view text);

}  // namespace quorvel::apps
