#pragma once
// Which seconds had input, from a compositor's idle notifications: "idled"
// once the user has been idle for the time-out, "resumed" at the next input.
// Not being idle at a second's end means input within the last time-out, so
// with a 1 s time-out a second is active exactly when it ended while the user
// was not idle, or when input resumed in it. Each active second is marked in
// the monitor as motion (no key or click is counted), and the last-input time
// follows: now while active, the idle edge minus the time-out once idle.
//
// Pure logic on wall-clock milliseconds, driven by the source's thread.
#include <cstdint>

#include "activity/activity_monitor.hpp"

namespace quorvel::activity {

class IdleNotificationSeconds {
 public:
  // Seconds end a little before the tick that judges them, so an "idled"
  // sent just as a second ends is read before that second is marked.
  static constexpr std::int64_t kGraceMs = 50;
  // A tick this late (a stalled thread, the clock set forward) marks only
  // the seconds just before it, never a long stretch nobody saw.
  static constexpr std::int64_t kMostSecondsPerTick = 2;

  // `created_ms`: when the notification was asked for. Until its first
  // time-out has passed it is not known whether the user is idle.
  IdleNotificationSeconds(ActivityMonitor& monitor, std::int64_t timeout_ms, std::int64_t created_ms);

  void idled(std::int64_t now_ms);
  void resumed(std::int64_t now_ms);
  // Marks the seconds that have ended while the user was not idle.
  void tick(std::int64_t now_ms);
  // When tick wants to run next (wall-clock ms); -1 while idle, when only a
  // notification can change anything.
  std::int64_t next_tick_ms(std::int64_t now_ms) const;

  bool idle() const { return state_ == State::Idle; }

 private:
  enum class State { Unknown, Active, Idle };
  void mark_until(std::int64_t end_s);  // seconds in [marked_until_s_, end_s)

  ActivityMonitor& monitor_;
  std::int64_t timeout_ms_;
  std::int64_t created_ms_;
  State state_ = State::Unknown;
  std::int64_t marked_until_s_ = 0;  // the first second not yet judged while active
};

}  // namespace quorvel::activity
