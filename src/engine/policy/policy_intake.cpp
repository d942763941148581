#include "engine/policy/policy_intake.hpp"

#include <algorithm>

#include "util/bounded_numbers.hpp"

namespace quorvel::engine {

void apply_intake_checks(AgentPolicy& p) {
  if (p.idle_timeout_seconds && *p.idle_timeout_seconds <= 0) p.idle_timeout_seconds.reset();
  // Times are added to and multiplied by these.
  for (auto* seconds : {&p.idle_timeout_seconds, &p.daily_limit_seconds, &p.weekly_limit_seconds}) {
    if (*seconds) *seconds = util::bounded_seconds(**seconds);
  }
  p.screenshots_per_slot = std::min<std::uint8_t>(p.screenshots_per_slot, 3);
  p.screenshots_per_slot_min = std::min(p.screenshots_per_slot_min, p.screenshots_per_slot);
}

bool take_server_answer(PolicyState& state, const AgentConfigResponse& answer, std::int64_t now_ms) {
  const bool changed = !state.policy_version || *state.policy_version != answer.policy_version;
  state.policy = answer.policy;
  apply_intake_checks(state.policy);
  state.policy_version = answer.policy_version;
  state.requires_acknowledgement = answer.requires_acknowledgement;
  state.acknowledged_version = answer.acknowledged_version;
  state.min_agent_version = answer.min_agent_version;
  state.source = PolicySource::Server;
  state.server_supported = true;
  state.fetched_at_ms = now_ms;
  return changed;
}

}  // namespace quorvel::engine
