#pragma once
#include <string_view>

namespace quorvel::devserver {

// True when `candidate` is a later version than `current`. Both are read as
// major.minor.patch the way the agent reads versions: white space and leading
// "v"s dropped, pieces split at ".", "-" or "+", anything unreadable as 0.
bool is_newer_version(std::string_view candidate, std::string_view current);

}  // namespace quorvel::devserver
