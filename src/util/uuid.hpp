#pragma once
#include <string>
#include <string_view>

namespace quorvel::util {

// A random (version 4) UUID in lower-case hyphenated text, from the OS's randomness.
std::string new_uuid_v4();

// True for any UUID in canonical hyphenated text (either case).
bool is_uuid(std::string_view text);

}  // namespace quorvel::util
