// The JSON the agent reads back from its own store, each row or column
// through the reader that reads it at start-up or before an upload: the
// session row and the cached policy (written to a real SQLite store and read
// back), the usage lists of an interval with their fit to its length, the
// capture-skip counts and the offline copy of the projects. Stored rows may be
// damaged; what is read from them must still hold the readers' promises.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "apps/usage_list.hpp"
#include "db/capture_skips.hpp"
#include "engine/policy/cached_policy.hpp"
#include "engine/projects/project_records.hpp"
#include "engine/account/session_storage.hpp"
#include "fuzz_check.hpp"
#include "scratch_store.hpp"
#include "util/bounded_json.hpp"
#include "util/log.hpp"

namespace {

using namespace quorvel;
using fuzz::require;

void check_session_row(db::LocalStore& store, std::string_view row) {
  require(store.kv_set("session", row).ok(), "the session row is written");
  const auto session = engine::read_stored_session(store, nullptr);
  if (!session) return;
  require(engine::save_session(store, nullptr, *session).ok(), "a session read is saved again");
  const auto again = engine::read_stored_session(store, nullptr);
  require(again && *again == *session, "a saved session reads back the same");
}

void check_policy_row(db::LocalStore& store, std::string_view row) {
  // The employee the record names, so a readable record is taken as this user's.
  std::string user = "employee-1";
  if (const auto j = util::parse_bounded_json(row); j && j->is_object()) {
    if (const auto id = j->find("employeeId"); id != j->end() && id->is_string()) user = id->get<std::string>();
  }
  require(store.kv_set("agent_policy", row).ok(), "the policy row is written");
  const engine::PolicyState state = engine::load_cached_policy(store, user);
  require(state.employee_id == user, "the policy is always the user's");
  const engine::AgentPolicy& p = state.policy;
  require(!p.idle_timeout_seconds || *p.idle_timeout_seconds > 0, "an idle time-out in force is positive");
  require(p.screenshots_per_slot <= 3 && p.screenshots_per_slot_min <= p.screenshots_per_slot,
          "screenshots per slot within 0 to 3, the minimum not above");
  require(p.app_tracking == "OFF" || p.app_tracking == "APPS" || p.app_tracking == "APPS_AND_SITES",
          "appTracking one of its three values");
  require(p.site_detail == "DOMAIN" || p.site_detail == "FULL_URL", "siteDetail one of its two values");
  if (state.source != engine::PolicySource::Cache) {
    require(p == engine::AgentPolicy{}, "a row that cannot be read gives the defaults");
    return;
  }
  require(engine::save_policy_cache(store, state).ok(), "a cached policy is saved again");
  const engine::PolicyState again = engine::load_cached_policy(store, user);
  require(again.source == engine::PolicySource::Cache && again.policy == state.policy &&
              again.policy_version == state.policy_version &&
              again.acknowledged_version == state.acknowledged_version &&
              again.min_agent_version == state.min_agent_version && again.fetched_at_ms == state.fetched_at_ms &&
              again.requires_acknowledgement == state.requires_acknowledgement &&
              again.server_supported == state.server_supported,
          "a saved policy reads back the same");
}

bool same_usage(const std::vector<apps::IntervalAppUsage>& a, const std::vector<apps::IntervalAppUsage>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].app_name != b[i].app_name || a[i].seconds != b[i].seconds || a[i].sessions != b[i].sessions ||
        a[i].window_title != b[i].window_title) {
      return false;
    }
  }
  return true;
}

void check_usage_column(std::string_view column) {
  const auto list = apps::parse_usage_json(column);
  if (!list) return;
  for (const std::int64_t interval : {std::int64_t{0}, std::int64_t{45}, std::int64_t{600}, std::int64_t{86'400}}) {
    const auto fitted = apps::fit_usage_list(*list, interval);
    require(fitted.size() <= 40, "at most 40 elements");
    std::int64_t sum = 0;
    std::set<std::string> names;
    for (std::size_t i = 0; i < fitted.size(); ++i) {
      const auto& e = fitted[i];
      sum += e.seconds;
      require(e.seconds <= 600 && e.sessions >= 1 && e.sessions <= 600, "an element within one slot");
      require(names.insert(e.app_name).second, "one element per name");
      if (i > 0) {
        const auto& before = fitted[i - 1];
        require(before.seconds > e.seconds || (before.seconds == e.seconds && before.app_name < e.app_name),
                "sorted by seconds, then name");
      }
    }
    require(sum <= std::min<std::int64_t>(interval, 600), "seconds sum to no more than the interval");
    if (const auto stored = apps::usage_json(fitted)) {
      const auto again = apps::parse_usage_json(*stored);
      require(again && same_usage(*again, fitted), "a fitted list reads back from its stored form");
    } else {
      require(fitted.empty(), "only an empty list is stored as NULL");
    }
  }
}

void check_capture_skips(std::string_view column) {
  const std::string out = db::add_capture_skip(std::string(column), db::kSkipPrivateApp);
  const Json j = Json::parse(out, nullptr, /*allow_exceptions=*/false);
  require(j.is_array(), "the skips are an array");
  bool counted = false;
  for (const Json& e : j) {
    require(e.is_object() && e.size() == 2 && e.contains("reason") && e["reason"].is_string() &&
                e.contains("count") && e["count"].is_number_integer(),
            "each skip is a reason and a count");
    // A damaged row may name a reason twice; the first is the one counted.
    if (!counted && e["reason"] == db::kSkipPrivateApp) {
      counted = true;
      require(e["count"].get<std::int64_t>() <= 1000, "a count stops at 1000");
    }
  }
  require(counted, "the skip is counted");
}

void check_projects_cache(std::string_view row) {
  // Read as the offline project list reads its row.
  const Json j = Json::parse(row, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return;
  const auto list = engine::parse_project_list(j);
  if (!list) return;
  const auto again = engine::parse_project_list(Json::parse(list->dump()));
  require(again && *again == *list, "a project list reads back from its stored form");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every unreadable row is logged; thousands a second would drown the run.
  log::init();
  spdlog::set_level(spdlog::level::off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view row(reinterpret_cast<const char*>(data), size);
  db::LocalStore& store = fuzz::scratch_store();
  check_session_row(store, row);
  check_policy_row(store, row);
  check_usage_column(row);
  check_capture_skips(row);
  check_projects_cache(row);
  return 0;
}
