#include "engine/policy/policy.hpp"

#include <algorithm>
#include <cctype>

#include "db/local_store.hpp"
#include "engine/account/account_errors.hpp"
#include "engine/account/api_access.hpp"
#include "engine/policy/cached_policy.hpp"
#include "engine/policy/policy_intake.hpp"
#include "engine/policy/policy_records.hpp"
#include "util/log.hpp"
#include "util/text.hpp"
#include "engine/api_error_message.hpp"

namespace quorvel::engine {
namespace {

using engine::CommandError;

CommandError policy_changed() {
  return {"POLICY_CHANGED", "The policy changed while you were reviewing it. Please review the updated version.",
          {}};
}

// The server's way of saying the account is suspended: a 403 whose message
// mentions it.
bool says_suspended(const api::ApiError& e) {
  if (!e.is_server(403)) return false;
  return util::ascii_lower(e.message).find("suspend") != std::string::npos;
}

bool same_user(const EngineState& s, const std::string& user_id) {
  return s.session && s.session->user.id == user_id;
}

// A client for the signed-in session and whose session it is.
struct SignedInClient {
  api::ApiClient client;
  std::string user_id;
};

std::optional<SignedInClient> signed_in_client(const std::shared_ptr<Engine>& engine,
                                              std::optional<std::chrono::milliseconds> limit = std::nullopt) {
  auto s = engine->lock();
  auto client = make_api_client(engine, *s, limit);
  if (!client) return std::nullopt;
  return SignedInClient{std::move(*client), s->session->user.id};
}

Result<AgentConfigResponse, api::ApiError> read_config(api::ApiResult answer) {
  return api::parse_answer<AgentConfigResponse>(std::move(answer), parse_agent_config_response);
}

}  // namespace

Status<CommandError> fetch_policy(const std::shared_ptr<Engine>& engine,
                                  std::optional<std::chrono::milliseconds> limit) {
  auto signed_in = signed_in_client(engine, limit);
  if (!signed_in) return ok_unit;
  auto answer = read_config(signed_in->client.send_with_refresh("GET", "/agent/config"));

  auto s = engine->lock();
  // Signed out or someone else signed in meanwhile: the answer is not theirs.
  if (!same_user(*s, signed_in->user_id)) return ok_unit;
  const std::int64_t now_ms = engine->host().wall_ms();
  if (answer) {
    if (take_server_answer(s->policy, *answer, now_ms)) {
      log::info(log::engine(), "tracking policy {} received", s->policy.policy_version.value_or("?"));
    }
    (void)save_policy_cache(engine->store(), s->policy);
    s->account_suspended.reset();
    // Its limits count from now: a start checks them at once, and the next
    // snapshot shows them, not the next periodic refresh.
    engine->refresh_figures(*s);
    return ok_unit;
  }
  const api::ApiError& e = answer.error();
  if (e.is_server(404)) {
    // No policy endpoint on this server: track under what we have.
    s->policy.server_supported = false;
    s->policy.requires_acknowledgement = false;
    s->policy.fetched_at_ms = now_ms;
    (void)save_policy_cache(engine->store(), s->policy);
    return ok_unit;
  }
  if (e.kind == api::ApiError::Kind::Unauthorized) mark_auth_expired(*engine, *s);
  if (says_suspended(e)) s->account_suspended = e.text();
  return Err{api_error_to_command_error(e)};
}

CommandOutcome refresh_policy(const std::shared_ptr<Engine>& engine) {
  if (auto fetched = fetch_policy(engine); !fetched) return Err{std::move(fetched).error()};
  auto s = engine->lock();
  return engine->snapshot(*s);
}

CommandOutcome acknowledge_policy(const std::shared_ptr<Engine>& engine,
                                  const std::optional<std::string>& shown_version) {
  auto signed_in = signed_in_client(engine);
  if (!signed_in) return Err{please_sign_in_again()};
  std::string current;
  {
    auto s = engine->lock();
    if (!s->policy.policy_version) {
      return Err{CommandError{"POLICY_UNAVAILABLE", "The policy has not been loaded yet. Check your connection.", {}}};
    }
    current = *s->policy.policy_version;
  }
  if (shown_version && *shown_version != current) return Err{policy_changed()};

  const Json body = {{"policyVersion", current}, {"agentVersion", kAgentVersion}, {"platform", kPlatform}};
  auto answer = read_config(signed_in->client.send_with_refresh("POST", "/agent/config/ack", body));
  if (!answer) {
    if (answer.error().is_server(409)) {
      // The server moved on: bring the new version in so the user sees it.
      (void)fetch_policy(engine);
      return Err{policy_changed()};
    }
    return Err{authenticated_call_failed(*engine, answer.error())};
  }
  auto s = engine->lock();
  if (same_user(*s, signed_in->user_id)) {
    take_server_answer(s->policy, *answer, engine->host().wall_ms());
    (void)save_policy_cache(engine->store(), s->policy);
    engine->refresh_figures(*s);
  }
  return engine->snapshot(*s);
}

}  // namespace quorvel::engine
