#pragma once
#include "engine/state/agent_policy.hpp"
#include "engine/state/timer_state.hpp"

namespace quorvel::engine {

// The policy copy a segment records under. A start takes the current policy;
// while a new policy waits for the user's acknowledgement, a reopened segment
// takes the stricter of the old copy and the new policy, member by member, so
// nothing the user has not accepted is recorded.
AppliedPolicy session_policy(const PolicyState& current, const AppliedPolicy* previous);

}  // namespace quorvel::engine
