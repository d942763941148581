#pragma once
// The per-employee copy of the policy in the key-value table ("agent_policy",
// with its version and acknowledged version mirrored beside it), so a restart
// or an offline sign-in tracks under the organisation's last word.
#include <string>

#include "db/store_error.hpp"
#include "engine/state/agent_policy.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace quorvel::db {
class LocalStore;
}

namespace quorvel::engine {

// The CachedPolicy record of a state that has an employee id.
Json cached_policy_json(const PolicyState& state);
// A stored record back as a state with source CACHE; the intake checks apply.
Result<PolicyState, std::string> parse_cached_policy(const Json& j);

// The cached policy when it belongs to `user_id`, else the defaults for that user.
PolicyState load_cached_policy(db::LocalStore& store, const std::string& user_id);

// Writes the record and its two mirrors in one transaction: all or none.
// A state without an employee id is not saved.
db::StoreResult<Unit> save_policy_cache(db::LocalStore& store, const PolicyState& state);

}  // namespace quorvel::engine
