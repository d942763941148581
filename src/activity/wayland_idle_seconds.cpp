#include "activity/wayland_idle_seconds.hpp"

#include <algorithm>

namespace quorvel::activity {
namespace {

// Floor division, so times before 1970 (tests) land in the right second too.
std::int64_t second_of(std::int64_t ms) { return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000); }

}  // namespace

IdleNotificationSeconds::IdleNotificationSeconds(ActivityMonitor& monitor, std::int64_t timeout_ms,
                                                 std::int64_t created_ms)
    : monitor_(monitor), timeout_ms_(timeout_ms), created_ms_(created_ms) {}

void IdleNotificationSeconds::mark_until(std::int64_t end_s) {
  // Never further back than a couple of seconds (a late tick), nor ahead of
  // a clock that was set back.
  std::int64_t s = std::clamp(marked_until_s_, end_s - kMostSecondsPerTick, end_s);
  for (; s < end_s; ++s) monitor_.record_event(InputKind::Motion, s);
  marked_until_s_ = end_s;
}

void IdleNotificationSeconds::tick(std::int64_t now_ms) {
  if (state_ == State::Unknown) {
    // No "idled" within the first time-out: the user is not idle. Which
    // second of it had the input is not known, so judging starts now.
    if (now_ms < created_ms_ + timeout_ms_ + kGraceMs) return;
    state_ = State::Active;
    marked_until_s_ = second_of(now_ms - kGraceMs);
  }
  if (state_ != State::Active) return;
  mark_until(second_of(now_ms - kGraceMs));
  monitor_.set_last_input_at(second_of(now_ms));
}

void IdleNotificationSeconds::idled(std::int64_t now_ms) {
  const std::int64_t last_input_ms = now_ms - timeout_ms_;
  // An edge one time-out after the notification was made (give or take the
  // grace) says only that nothing happened since; when the input was is unknown.
  const bool input_seen = state_ == State::Active || last_input_ms > created_ms_ + kGraceMs;
  if (input_seen) {
    const std::int64_t last_input_s = second_of(last_input_ms);
    if (state_ != State::Active) marked_until_s_ = last_input_s;
    mark_until(last_input_s + 1);
    monitor_.set_last_input_at(last_input_s);
  }
  state_ = State::Idle;
}

void IdleNotificationSeconds::resumed(std::int64_t now_ms) {
  const std::int64_t now_s = second_of(now_ms);
  monitor_.record_event(InputKind::Motion, now_s);
  // The seconds from here on are judged as they end.
  marked_until_s_ = now_s;
  state_ = State::Active;
}

std::int64_t IdleNotificationSeconds::next_tick_ms(std::int64_t now_ms) const {
  if (state_ == State::Idle) return -1;
  if (state_ == State::Unknown) return std::max(now_ms, created_ms_ + timeout_ms_ + kGraceMs);
  return (second_of(now_ms - kGraceMs) + 1) * 1000 + kGraceMs;
}

}  // namespace quorvel::activity
