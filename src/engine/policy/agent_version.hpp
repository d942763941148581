#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "engine/state/agent_policy.hpp"

namespace quorvel::engine {

// major.minor.patch read leniently: a leading "v" is dropped, pieces split at
// ".", "-" or "+", and an unreadable piece counts as 0.
std::array<std::uint64_t, 3> parse_agent_version(std::string_view text);

// The organisation's minimum agent version is above ours.
bool update_required(const PolicyState& state);

}  // namespace quorvel::engine
