#include <gtest/gtest.h>

#include "runtime/wake_signal.hpp"

namespace quorvel::runtime {
namespace {

TEST(WakeSignalTest, KeepsAtMostOnePendingWakeUp) {
  WakeSignal signal;
  EXPECT_FALSE(signal.take());
  signal.notify();
  signal.notify();
  signal.notify();
  EXPECT_TRUE(signal.pending());
  EXPECT_TRUE(signal.take());
  EXPECT_FALSE(signal.pending());
  EXPECT_FALSE(signal.take());
}

TEST(WakeSignalTest, ListenerSeesThePendingFlagAndMayTakeIt) {
  WakeSignal signal;
  int calls = 0;
  bool seen_pending = false;
  bool taken = false;
  // Calling back into the signal would deadlock if the listener ran under its lock.
  signal.set_listener([&] {
    ++calls;
    seen_pending = signal.pending();
    taken = signal.take();
  });
  signal.notify();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(seen_pending);
  EXPECT_TRUE(taken);
  EXPECT_FALSE(signal.pending());
}

TEST(WakeSignalTest, ANewListenerReplacesTheOld) {
  WakeSignal signal;
  int old_calls = 0;
  int new_calls = 0;
  signal.set_listener([&] { ++old_calls; });
  signal.set_listener([&] { ++new_calls; });
  signal.notify();
  EXPECT_EQ(old_calls, 0);
  EXPECT_EQ(new_calls, 1);
}

}  // namespace
}  // namespace quorvel::runtime
