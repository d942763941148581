#pragma once
// Reading the organisation's policy as the server sends it. Every policy
// member may be missing or null (it then takes its default); a member of the
// wrong type, an enumeration text that is not one of ours (case counts) or
// an integer that does not fit makes the whole answer unreadable.
#include <optional>
#include <string>

#include "engine/state/agent_policy.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace quorvel::engine {

// The answer of GET "/agent/config" and POST "/agent/config/ack".
struct AgentConfigResponse {
  std::string policy_version;
  AgentPolicy policy;  // as sent: the intake checks are not applied yet
  bool requires_acknowledgement = false;
  std::optional<std::string> acknowledged_version;
  std::optional<std::string> min_agent_version;  // blank reads as absent
};

Result<AgentPolicy, std::string> parse_agent_policy(const Json& j);
Result<AgentConfigResponse, std::string> parse_agent_config_response(const Json& j);

}  // namespace quorvel::engine
