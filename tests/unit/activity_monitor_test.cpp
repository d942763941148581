#include "activity/activity_monitor.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace quorvel::activity {
namespace {

// A slot start (a multiple of 600) well inside the unix era.
constexpr std::int64_t kSlot = 1'700'000'400;
static_assert(kSlot % 600 == 0);

ActivitySummary whole_slot(const ActivityMonitor& m, std::int64_t t) {
  const std::int64_t start = (t >= 0 ? t / 600 : (t - 599) / 600) * 600;
  return m.peek_segment(start, start + 600);
}

TEST(ActivityMonitorTest, EventLandsInTheBucketAndSecondOfItsSlot) {
  struct Case {
    std::int64_t t;
    std::int64_t second_in_slot;
  };
  for (const Case c : {Case{kSlot, 0}, Case{kSlot - 1, 599}, Case{kSlot + 1, 1}, Case{kSlot + 599, 599},
                       Case{-1, 599}, Case{-600, 0}}) {
    SCOPED_TRACE(c.t);
    ActivityMonitor m(0);
    m.set_counting(true);
    m.record_event(InputKind::Motion, c.t);

    EXPECT_EQ(m.peek_segment(c.t, c.t + 1).active_seconds, 1);
    const std::int64_t slot_start = c.t - c.second_in_slot;
    EXPECT_EQ(m.peek_segment(slot_start, slot_start + 600).active_seconds, 1);
    // Slot s uses bucket s mod 2: the next slot has the other bucket, the one
    // after shares this one.
    EXPECT_EQ(m.peek_segment(slot_start + 600, slot_start + 1200).active_seconds, 0);
    EXPECT_EQ(m.peek_segment(slot_start + 1200 + c.second_in_slot, slot_start + 1201 + c.second_in_slot)
                  .active_seconds,
              1);
    if (c.second_in_slot > 0) {
      EXPECT_EQ(m.peek_segment(c.t - 1, c.t).active_seconds, 0);
    }
  }
}

TEST(ActivityMonitorTest, EachKindCountsOnlyItsOwnCounter) {
  struct Case {
    InputKind kind;
    std::uint32_t keystrokes;
    std::uint32_t clicks;
  };
  for (const Case c : {Case{InputKind::KeyPress, 1, 0}, Case{InputKind::ButtonPress, 0, 1},
                       Case{InputKind::Wheel, 0, 0}, Case{InputKind::Motion, 0, 0}}) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    ActivityMonitor m(0);
    m.set_counting(true);
    m.record_event(c.kind, kSlot + 10);
    m.record_event(c.kind, kSlot + 10);
    const ActivitySummary s = whole_slot(m, kSlot);
    EXPECT_EQ(s.active_seconds, 1);
    EXPECT_EQ(s.keystrokes, 2 * c.keystrokes);
    EXPECT_EQ(s.mouse_clicks, 2 * c.clicks);
    EXPECT_EQ(m.last_input_at(), kSlot + 10);
  }
}

TEST(ActivityMonitorTest, WhileNotCountingOnlyLastInputMoves) {
  ActivityMonitor m(kSlot - 5000);
  EXPECT_FALSE(m.counting());
  for (InputKind kind : {InputKind::KeyPress, InputKind::ButtonPress, InputKind::Wheel, InputKind::Motion}) {
    m.record_event(kind, kSlot + 30);
  }
  EXPECT_EQ(m.last_input_at(), kSlot + 30);
  const ActivitySummary s = whole_slot(m, kSlot);
  EXPECT_EQ(s.active_seconds, 0);
  EXPECT_EQ(s.keystrokes, 0u);
  EXPECT_EQ(s.mouse_clicks, 0u);

  // Counting resumes with the next event, as after a break.
  m.set_counting(true);
  m.record_event(InputKind::KeyPress, kSlot + 31);
  EXPECT_EQ(whole_slot(m, kSlot).keystrokes, 1u);
}

TEST(ActivityMonitorTest, PeekCountsFlagsInRangeAndChangesNothing) {
  ActivityMonitor m(0);
  m.set_counting(true);
  for (std::int64_t s : {0, 5, 6, 299, 300, 599}) m.record_event(InputKind::KeyPress, kSlot + s);

  struct Case {
    std::int64_t start, end, active;
  };
  for (const Case c : {Case{kSlot, kSlot + 600, 6}, Case{kSlot + 5, kSlot + 300, 3},
                       Case{kSlot + 300, kSlot + 300, 0}, Case{kSlot + 300, kSlot + 200, 0},
                       Case{kSlot + 300, kSlot + 5000, 2}, Case{kSlot + 599, kSlot + 600, 1}}) {
    SCOPED_TRACE(testing::Message() << c.start - kSlot << ".." << c.end - kSlot);
    const ActivitySummary s = m.peek_segment(c.start, c.end);
    EXPECT_EQ(s.active_seconds, c.active);
    // Counters are the bucket's, whatever the range.
    EXPECT_EQ(s.keystrokes, 6u);
  }
  EXPECT_EQ(whole_slot(m, kSlot).active_seconds, 6);
}

TEST(ActivityMonitorTest, TakeEmptiesTheWholeBucketButCountsOnlyItsRange) {
  ActivityMonitor m(0);
  m.set_counting(true);
  // 12:00:00–12:05:00 of a slot, with input at 12:01, 12:04 and 12:07.
  m.record_event(InputKind::KeyPress, kSlot + 60);
  m.record_event(InputKind::ButtonPress, kSlot + 240);
  m.record_event(InputKind::KeyPress, kSlot + 420);
  // The other slot's bucket is not touched.
  m.record_event(InputKind::KeyPress, kSlot + 600 + 1);

  const ActivitySummary taken = m.take_segment(kSlot, kSlot + 300);
  EXPECT_EQ(taken.active_seconds, 2);
  EXPECT_EQ(taken.keystrokes, 2u);
  EXPECT_EQ(taken.mouse_clicks, 1u);

  const ActivitySummary later = m.peek_segment(kSlot + 300, kSlot + 600);
  EXPECT_EQ(later.active_seconds, 0);
  EXPECT_EQ(later.keystrokes, 0u);
  EXPECT_EQ(later.mouse_clicks, 0u);

  const ActivitySummary next = whole_slot(m, kSlot + 600);
  EXPECT_EQ(next.active_seconds, 1);
  EXPECT_EQ(next.keystrokes, 1u);
}

// A close reads, writes, and only then consumes what it read: input that came
// in between stays for the slot's next segment, and the other slot is untouched.
TEST(ActivityMonitorTest, ConsumingAReadKeepsInputThatCameAfterIt) {
  ActivityMonitor m(kSlot);
  m.set_counting(true);
  for (int i = 0; i < 3; ++i) m.record_event(InputKind::KeyPress, kSlot + 10 + i);
  m.record_event(InputKind::ButtonPress, kSlot + 20);
  m.record_event(InputKind::KeyPress, kSlot + 600 + 1);
  const ActivitySummary read = m.peek_segment(kSlot, kSlot + 300);
  m.record_event(InputKind::KeyPress, kSlot + 300);
  m.record_event(InputKind::ButtonPress, kSlot + 300);

  m.consume_segment(kSlot, read);
  const ActivitySummary left = whole_slot(m, kSlot);
  EXPECT_EQ(left.active_seconds, 0);
  EXPECT_EQ(left.keystrokes, 1u);
  EXPECT_EQ(left.mouse_clicks, 1u);
  EXPECT_EQ(whole_slot(m, kSlot + 600).keystrokes, 1u);

  // Never below zero, whatever reset the counters meanwhile.
  m.reset_slot(kSlot);
  m.consume_segment(kSlot, read);
  EXPECT_EQ(whole_slot(m, kSlot).keystrokes, 0u);
}

TEST(ActivityMonitorTest, ResetClearsOnlyTheBucketOfItsSlot) {
  ActivityMonitor m(0);
  m.set_counting(true);
  m.record_event(InputKind::KeyPress, kSlot + 10);
  m.record_event(InputKind::ButtonPress, kSlot + 600 + 10);

  m.reset_slot(kSlot + 1200 + 599);  // same parity as kSlot

  const ActivitySummary cleared = whole_slot(m, kSlot);
  EXPECT_EQ(cleared.active_seconds, 0);
  EXPECT_EQ(cleared.keystrokes, 0u);
  const ActivitySummary kept = whole_slot(m, kSlot + 600);
  EXPECT_EQ(kept.active_seconds, 1);
  EXPECT_EQ(kept.mouse_clicks, 1u);
}

TEST(ActivityMonitorTest, ShiftLastInputOnlyFromTheExpectedValue) {
  ActivityMonitor m(kSlot);
  m.shift_last_input(kSlot, kSlot + 3600);
  EXPECT_EQ(m.last_input_at(), kSlot + 3600);

  // An event arrived after the engine read the value: the event wins.
  m.record_event(InputKind::Motion, kSlot + 3700);
  m.shift_last_input(kSlot + 3600, kSlot + 7200);
  EXPECT_EQ(m.last_input_at(), kSlot + 3700);
}

TEST(ActivityMonitorTest, StartIsClaimedOnceEvenAfterTheHookFailed) {
  ActivityMonitor m(0);
  EXPECT_FALSE(m.status().available);
  EXPECT_EQ(m.status().error, std::nullopt);

  EXPECT_TRUE(m.mark_started());
  EXPECT_FALSE(m.status().available) << "a claimed start is not yet a running hook";
  EXPECT_FALSE(m.mark_started());
  m.set_recording(true);
  EXPECT_TRUE(m.status().available);

  m.fail("first");
  m.fail("Global input monitoring is unavailable: KeyboardError");
  EXPECT_FALSE(m.mark_started());
  const MonitorStatus st = m.status();
  EXPECT_FALSE(st.available);
  EXPECT_EQ(st.error, "Global input monitoring is unavailable: KeyboardError");
}

TEST(ActivityMonitorTest, TakeDuringRecordingNeverLosesNorDoublesAnEvent) {
  constexpr std::uint32_t kEvents = 200'000;
  ActivityMonitor m(0);
  m.set_counting(true);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (std::uint32_t i = 0; i < kEvents; ++i) {
      m.record_event(i % 2 == 0 ? InputKind::KeyPress : InputKind::ButtonPress, kSlot + (i % 600));
    }
    done.store(true);
  });
  std::uint64_t keystrokes = 0;
  std::uint64_t clicks = 0;
  while (!done.load()) {
    const ActivitySummary s = m.take_segment(kSlot, kSlot + 600);
    keystrokes += s.keystrokes;
    clicks += s.mouse_clicks;
  }
  writer.join();
  const ActivitySummary rest = m.take_segment(kSlot, kSlot + 600);
  EXPECT_EQ(keystrokes + rest.keystrokes, kEvents / 2);
  EXPECT_EQ(clicks + rest.mouse_clicks, kEvents / 2);
  EXPECT_EQ(whole_slot(m, kSlot).active_seconds, 0);
}

}  // namespace
}  // namespace quorvel::activity
