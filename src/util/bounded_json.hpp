#pragma once
// JSON that comes from outside (a server, a stored column): a tree deep
// enough would overflow the stack when it is later copied, printed or freed,
// so nesting is refused past a depth no answer of ours ever needs.
#include <cstddef>
#include <string>
#include <string_view>

#include "util/json.hpp"
#include "util/result.hpp"

namespace quorvel::util {

inline constexpr std::size_t kMaxJsonDepth = 64;

// The error tells where parsing stopped, never the text it was reading: that
// may be part of a token.
Result<Json, std::string> parse_bounded_json(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

}  // namespace quorvel::util
