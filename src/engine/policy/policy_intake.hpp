#pragma once
// Taking a policy into force: the intake checks every policy passes, from the
// server or from the cache, and the bookkeeping of a server answer.
#include <cstdint>

#include "engine/state/agent_policy.hpp"
#include "engine/policy/policy_records.hpp"

namespace quorvel::engine {

// No idle question for a time-out of 0 or less; at most 3 screenshots per
// slot, and never a minimum above the maximum.
void apply_intake_checks(AgentPolicy& policy);

// Puts a server answer into `state` (source SERVER, server supported) and
// says whether its version differs from the one held before.
bool take_server_answer(PolicyState& state, const AgentConfigResponse& answer, std::int64_t now_ms);

}  // namespace quorvel::engine
