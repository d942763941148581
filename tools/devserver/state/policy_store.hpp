#pragma once
// The organisation's recording policy, its version, and which version each
// employee has acknowledged.
#include <cstdint>
#include <optional>
#include <string>

#include "db/connection.hpp"
#include "util/json.hpp"

namespace quorvel::devserver {

struct OrgPolicy {
  std::string version;
  Json policy;  // `AgentPolicy`, all thirteen members
  bool requires_ack = false;
  std::optional<std::string> min_agent_version;
};

// The default `AgentPolicy`, every member written.
Json default_agent_policy();

db::StoreResult<std::optional<OrgPolicy>> load_policy(db::Connection& conn,
                                                      const std::string& organization_id);
db::StoreResult<Unit> save_policy(db::Connection& conn, const std::string& organization_id,
                                  const OrgPolicy& policy);

db::StoreResult<std::optional<std::string>> acknowledged_version(db::Connection& conn,
                                                                 const std::string& user_id);
db::StoreResult<Unit> record_ack(db::Connection& conn, const std::string& user_id,
                                 const std::string& version, std::int64_t now_ms);

// Whether this employee still has to acknowledge the current version.
bool needs_ack(const OrgPolicy& policy, const std::optional<std::string>& acked);

// `AgentConfigResponse` for one employee.
Json agent_config_response(const OrgPolicy& policy, const std::optional<std::string>& acked,
                           std::int64_t now_ms);

}  // namespace quorvel::devserver
