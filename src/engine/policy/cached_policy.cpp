#include "engine/policy/cached_policy.hpp"

#include "db/kv.hpp"
#include "db/local_store.hpp"
#include "db/transaction.hpp"
#include "engine/policy/policy_intake.hpp"
#include "engine/policy/policy_records.hpp"
#include "util/bounded_json.hpp"
#include "util/json_fields.hpp"
#include "util/log.hpp"

namespace quorvel::engine {
namespace {

template <typename T>
Json or_null(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

}  // namespace

Json cached_policy_json(const PolicyState& s) {
  Json j = Json::object();
  j["employeeId"] = s.employee_id.value_or("");
  j["policyVersion"] = or_null(s.policy_version);
  j["policy"] = to_json(s.policy);
  j["requiresAcknowledgement"] = s.requires_acknowledgement;
  j["acknowledgedVersion"] = or_null(s.acknowledged_version);
  j["minAgentVersion"] = or_null(s.min_agent_version);
  j["fetchedAtMs"] = or_null(s.fetched_at_ms);
  // Every save follows a server answer, so this is known by then.
  j["serverSupported"] = s.server_supported.value_or(false);
  return j;
}

Result<PolicyState, std::string> parse_cached_policy(const Json& j) {
  if (!j.is_object()) return Err{util::fields::invalid_type(j, "an object")};
  PolicyState s;
  auto employee = util::fields::required_string(j, "employeeId");
  if (!employee) return Err{employee.error()};
  s.employee_id = std::move(employee).value();
  if (!j.contains("policy")) return Err{std::string("missing field `policy`")};
  auto policy = parse_agent_policy(j["policy"]);
  if (!policy) return Err{policy.error()};
  s.policy = std::move(policy).value();
  // The record holds a policy already in force, where a null idle time-out
  // means never asked, not the default of an answer that left it out.
  const Json& cached = j["policy"];
  if (const auto idle = cached.find("idleTimeoutSeconds"); idle != cached.end() && idle->is_null()) {
    s.policy.idle_timeout_seconds.reset();
  }
  apply_intake_checks(s.policy);
  auto ack = util::fields::required_bool(j, "requiresAcknowledgement");
  if (!ack) return Err{ack.error()};
  s.requires_acknowledgement = *ack;
  auto supported = util::fields::required_bool(j, "serverSupported");
  if (!supported) return Err{supported.error()};
  s.server_supported = *supported;
  std::optional<std::string>* texts[] = {&s.policy_version, &s.acknowledged_version, &s.min_agent_version};
  const char* names[] = {"policyVersion", "acknowledgedVersion", "minAgentVersion"};
  for (std::size_t i = 0; i < 3; ++i) {
    auto v = util::fields::optional_string(j, names[i]);
    if (!v) return Err{v.error()};
    *texts[i] = std::move(v).value();
  }
  auto fetched = util::fields::optional_int64(j, "fetchedAtMs");
  if (!fetched) return Err{fetched.error()};
  s.fetched_at_ms = *fetched;
  s.source = PolicySource::Cache;
  return s;
}

PolicyState load_cached_policy(db::LocalStore& store, const std::string& user_id) {
  auto text = store.kv_get("agent_policy");
  if (!text || !text->has_value()) return PolicyState::defaults(user_id);
  auto unreadable = [&](const std::string& why) {
    // The defaults hold until the server answers; the damaged copy is overwritten then.
    log::warn(log::engine(), "the cached policy cannot be read ({}); using the defaults", why);
    return PolicyState::defaults(user_id);
  };
  const auto j = util::parse_bounded_json(**text);
  if (!j) return unreadable(j.error());
  auto cached = parse_cached_policy(*j);
  if (!cached) return unreadable(cached.error());
  // Only one employee's policy is kept; someone else's says nothing about this user.
  if (cached->employee_id != user_id) return PolicyState::defaults(user_id);
  return std::move(cached).value();
}

db::StoreResult<Unit> save_policy_cache(db::LocalStore& store, const PolicyState& s) {
  if (!s.employee_id) return ok_unit;
  const std::string cached = cached_policy_json(s).dump();
  // The policy and its mirrored versions are read together: all three or none.
  return store.with_lock([&](db::Connection& conn) -> db::StoreResult<Unit> {
    auto tx = db::begin_transaction(conn);
    if (!tx) return Err{std::move(tx).error()};
    if (auto w = db::kv_set(conn, "agent_policy", cached); !w) return w;
    if (auto w = db::kv_set(conn, "agent_policy_version", s.policy_version.value_or("")); !w) return w;
    if (auto w = db::kv_set(conn, "agent_policy_acked_version", s.acknowledged_version.value_or("")); !w) return w;
    return tx->commit();
  });
}

}  // namespace quorvel::engine
