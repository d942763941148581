// The organisation's policy as GET "/agent/config" answers it, through the
// agent's client, reader and intake: a policy in force keeps the bounds the
// intake promises, reads back to itself from the cached record, and the
// members the reader accepted read back from the form the agent writes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "answer_check.hpp"
#include "engine/policy/agent_version.hpp"
#include "engine/policy/cached_policy.hpp"
#include "engine/policy/policy_intake.hpp"
#include "engine/policy/policy_records.hpp"
#include "fake_transport.hpp"

namespace {

using namespace quorvel;
using fuzz::require;

void check_in_force(const engine::AgentPolicy& p) {
  require(!p.idle_timeout_seconds || *p.idle_timeout_seconds > 0, "an idle time-out in force is positive");
  require(p.screenshots_per_slot <= 3, "at most 3 screenshots per slot");
  require(p.screenshots_per_slot_min <= p.screenshots_per_slot, "the minimum never above the maximum");
  require(p.app_tracking == "OFF" || p.app_tracking == "APPS" || p.app_tracking == "APPS_AND_SITES",
          "appTracking one of its three values");
  require(p.site_detail == "DOMAIN" || p.site_detail == "FULL_URL", "siteDetail one of its two values");
}

void check_policy(const engine::AgentPolicy& sent) {
  const auto again = engine::parse_agent_policy(engine::to_json(sent));
  require(again && *again == sent, "a policy reads back from the form the agent writes");
  engine::AgentPolicy checked = sent;
  engine::apply_intake_checks(checked);
  check_in_force(checked);
  engine::AgentPolicy twice = checked;
  engine::apply_intake_checks(twice);
  require(twice == checked, "the intake checks change nothing the second time");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  fuzz::set_answer(200, body);
  const api::ApiClient client("https://tracker.example", std::string("token"));
  const api::ApiResult answer = client.send("GET", "/agent/config");
  fuzz::check_answer(answer, 200, body);
  const auto config = api::parse_answer<engine::AgentConfigResponse>(answer, engine::parse_agent_config_response);
  fuzz::check_read(answer, config);
  if (!answer) return 0;

  // A bare policy object, so the fuzzer reaches the members without the envelope.
  if (const auto bare = engine::parse_agent_policy(*answer)) check_policy(*bare);
  if (!config) return 0;
  check_policy(config->policy);
  require(!config->min_agent_version || !util::trim_unicode(*config->min_agent_version).empty(),
          "a blank minimum agent version reads as none");

  engine::PolicyState state = engine::PolicyState::defaults("employee-1");
  require(engine::take_server_answer(state, *config, 1'700'000'000'000), "a first answer is a change");
  check_in_force(state.policy);
  require(!engine::take_server_answer(state, *config, 1'700'000'000'001), "the same version again is no change");
  (void)engine::update_required(state);
  if (state.min_agent_version) (void)engine::parse_agent_version(*state.min_agent_version);

  const auto cached = engine::parse_cached_policy(engine::cached_policy_json(state));
  require(cached.ok(), "the cached record of a policy in force reads back");
  require(cached->policy == state.policy && cached->policy_version == state.policy_version &&
              cached->acknowledged_version == state.acknowledged_version &&
              cached->min_agent_version == state.min_agent_version &&
              cached->requires_acknowledgement == state.requires_acknowledgement &&
              cached->fetched_at_ms == state.fetched_at_ms && cached->employee_id == state.employee_id,
          "the cached record holds what was in force");
  return 0;
}
