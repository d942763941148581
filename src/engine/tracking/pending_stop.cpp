#include "engine/tracking/pending_stop.hpp"

namespace quorvel::engine {

std::optional<Notice> pending_stop_notice(const EngineState& s, const std::string& at) {
  if (!s.tracking) return std::nullopt;
  return pending_stop_notice(s, *s.tracking, at);
}

std::optional<Notice> pending_stop_notice(const EngineState& s, const TrackingSession& session,
                                          const std::string& at) {
  if (s.account_suspended) {
    return Notice{"ACCOUNT_SUSPENDED",
                  "Your Quorvel account is suspended, so the timer stopped. Time tracked until then was saved.",
                  at, std::nullopt};
  }
  // The current policy, not the applied copy: these take effect at the slot's end.
  if (!s.policy.policy.tracking_enabled) {
    return Notice{"TRACKING_DISABLED",
                  "Time tracking was turned off for you by your organisation, so the timer stopped. Time "
                  "tracked until then was saved.",
                  at, std::nullopt};
  }
  if (s.policy.policy.require_task && !session.task_id) {
    return Notice{"TASK_REQUIRED",
                  "Your organisation now requires a task. Choose a task and start the timer again.", at,
                  std::nullopt};
  }
  return std::nullopt;
}

}  // namespace quorvel::engine
