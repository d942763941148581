#include "state/policy_store.hpp"

#include "server_clock.hpp"

namespace quorvel::devserver {

Json default_agent_policy() {
  Json p;
  p["trackingEnabled"] = true;
  p["screenshotsPerSlot"] = 3;
  p["screenshotsPerSlotMin"] = 1;
  p["screenshotBlur"] = false;
  p["idleTimeoutSeconds"] = 300;
  p["recordActivity"] = true;
  p["appTracking"] = "APPS";
  p["captureWindowTitles"] = true;
  p["requireTask"] = false;
  p["privateApps"] =
      Json::array({"1Password", "Bitwarden", "Dashlane", "Enpass", "KeePass", "KeePassXC",
                   "Keychain Access", "LastPass", "title:*online banking*", "title:*netbanking*"});
  p["dailyLimitSeconds"] = nullptr;
  p["weeklyLimitSeconds"] = nullptr;
  p["siteDetail"] = "DOMAIN";
  return p;
}

db::StoreResult<std::optional<OrgPolicy>> load_policy(db::Connection& conn,
                                                      const std::string& organization_id) {
  auto row = conn.query_row(
      "SELECT version, policy_json, requires_ack, min_agent_version FROM policies "
      "WHERE organization_id = ?1",
      organization_id);
  if (!row) return Err{std::move(row).error()};
  if (!*row) return std::optional<OrgPolicy>{};
  OrgPolicy p;
  p.version = (*row)->text_at(0).value_or("");
  p.policy = Json::parse((*row)->text_at(1).value_or("{}"), nullptr, false);
  if (p.policy.is_discarded()) p.policy = default_agent_policy();
  p.requires_ack = (*row)->int64_at(2) != 0;
  p.min_agent_version = (*row)->text_at(3);
  return std::optional<OrgPolicy>{std::move(p)};
}

db::StoreResult<Unit> save_policy(db::Connection& conn, const std::string& organization_id,
                                  const OrgPolicy& p) {
  auto done = conn.execute(
      "INSERT INTO policies (organization_id, version, policy_json, requires_ack, "
      "min_agent_version) VALUES (?1, ?2, ?3, ?4, ?5) "
      "ON CONFLICT(organization_id) DO UPDATE SET version = excluded.version, "
      "policy_json = excluded.policy_json, requires_ack = excluded.requires_ack, "
      "min_agent_version = excluded.min_agent_version",
      organization_id, p.version, p.policy.dump(), p.requires_ack, p.min_agent_version);
  if (!done) return Err{std::move(done).error()};
  return ok_unit;
}

db::StoreResult<std::optional<std::string>> acknowledged_version(db::Connection& conn,
                                                                 const std::string& user_id) {
  auto row = conn.query_row(
      "SELECT version FROM policy_acks WHERE user_id = ?1 ORDER BY acked_at DESC, rowid DESC "
      "LIMIT 1",
      user_id);
  if (!row) return Err{std::move(row).error()};
  if (!*row) return std::optional<std::string>{};
  return (*row)->text_at(0);
}

db::StoreResult<Unit> record_ack(db::Connection& conn, const std::string& user_id,
                                 const std::string& version, std::int64_t now_ms) {
  auto done = conn.execute(
      "INSERT INTO policy_acks (user_id, version, acked_at) VALUES (?1, ?2, ?3) "
      "ON CONFLICT(user_id, version) DO UPDATE SET acked_at = excluded.acked_at",
      user_id, version, now_ms);
  if (!done) return Err{std::move(done).error()};
  return ok_unit;
}

bool needs_ack(const OrgPolicy& policy, const std::optional<std::string>& acked) {
  return policy.requires_ack && acked != policy.version;
}

Json agent_config_response(const OrgPolicy& policy, const std::optional<std::string>& acked,
                           std::int64_t now_ms) {
  Json j;
  j["policyVersion"] = policy.version;
  j["policy"] = policy.policy;
  j["requiresAcknowledgement"] = needs_ack(policy, acked);
  j["serverTimestampUtc"] = rfc3339(now_ms);
  if (acked) j["acknowledgedVersion"] = *acked;
  if (policy.min_agent_version) j["minAgentVersion"] = *policy.min_agent_version;
  return j;
}

}  // namespace quorvel::devserver
