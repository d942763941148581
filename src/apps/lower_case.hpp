#pragma once
#include <string>
#include <string_view>

namespace quorvel::apps {

// UTF-8 text lower-cased by Unicode's full mappings (ICU, root locale): a
// final sigma, a Kelvin sign, a dotted capital I (to "i" and its combining
// dot) and every script with case. The result may be longer than the text.
// Bytes that are not valid UTF-8 are kept as they are.
std::string lower_case(std::string_view text);

}  // namespace quorvel::apps
