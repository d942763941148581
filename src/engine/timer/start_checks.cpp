#include "engine/timer/start_checks.hpp"

#include "engine/policy/agent_version.hpp"
#include "engine/limits/limit_status.hpp"
#include "util/local_time.hpp"
#include "util/version.hpp"

namespace quorvel::engine {
namespace {

CommandError refusal(const char* code, std::string message) { return {code, std::move(message), {}}; }

std::optional<CommandError> limit_refusal(const EngineState& s, std::int64_t now) {
  // Nothing runs yet: only closed time counts. A copy, so a refused start
  // leaves the accounting as it was.
  LimitAccounting acc = s.limits;
  acc.live_seconds = 0;
  const auto status = compute_limit_status(acc, now, util::local_day_window_s(now), util::local_week_window_s(now));
  if (!status || status->used_seconds < status->limit_seconds) return std::nullopt;
  return refusal("LIMIT_REACHED", limit_reached_message(status->kind, status->limit_seconds));
}

}  // namespace

CommandError task_required_error() {
  return refusal("TASK_REQUIRED", "Your organisation requires a task. Choose a task before starting the timer.");
}

std::optional<CommandError> start_refusal(const EngineState& s, const std::optional<std::string>& task_id,
                                          std::int64_t now) {
  const PolicyState& p = s.policy;
  if (s.update.restarting) {
    return refusal("UPDATE_RESTARTING",
                   "Quorvel has just installed an update and is restarting. Start the timer again in a moment.");
  }
  if (s.account_suspended) {
    return refusal("ACCOUNT_SUSPENDED", "Your Quorvel account is suspended (" + *s.account_suspended + ").");
  }
  if (update_required(p)) {
    std::string text = "This version of Quorvel (";
    text += kAgentVersion;
    text += ") is no longer supported by your organisation. Install version ";
    text += p.min_agent_version.value_or("?");
    text += " or later to keep tracking.";
    return refusal("UPDATE_REQUIRED", std::move(text));
  }
  if (!p.policy.tracking_enabled) {
    return refusal("TRACKING_DISABLED",
                   "Time tracking is turned off for you. Ask your organisation's admin if you think this is a "
                   "mistake.");
  }
  if (!p.server_supported && p.source == PolicySource::Defaults) {
    return refusal("POLICY_UNAVAILABLE",
                   "Quorvel needs to reach the server once to load what your organisation records. Check your "
                   "connection and try again.");
  }
  if (p.requires_acknowledgement) {
    return refusal("ACK_REQUIRED", "Review what Quorvel records and accept it before starting the timer.");
  }
  if (!task_id && p.policy.require_task) return task_required_error();
  return limit_refusal(s, now);
}

}  // namespace quorvel::engine
