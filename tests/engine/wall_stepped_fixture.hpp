#pragma once
// The engine on virtual time kept in step with the wall clock, for tests
// whose activity comes from a real desktop (its sources stamp input with the
// wall clock), with a simulated user acting every 300 ms on a thread.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "engine/timer_fixture.hpp"

namespace quorvel::test {

inline std::int64_t wall_ms_now() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

class WallSteppedTimerTest : public TimerTest {
 protected:
  // Virtual time starts at the next wall-clock second.
  WallSteppedTimerTest() : TimerTest((wall_ms_now() / 1000 + 1) * 1000) {}

  void TearDown() override {
    stop_user();
    TimerTest::TearDown();
  }

  // Ticks second by second, each once the wall clock has reached it.
  void advance_in_step(int seconds) {
    for (int i = 0; i < seconds; ++i) {
      wait_for_wall(clock->wall_ms() + 1000);
      advance(1);
    }
  }

  static void wait_for_wall(std::int64_t ms) {
    while (wall_ms_now() < ms) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  // `act(i)` every 300 ms until stop_user(), as a user typing or moving the mouse.
  void start_user(std::function<void(int)> act) {
    acting_ = true;
    user_ = std::thread([this, act = std::move(act)] {
      for (int i = 0; acting_; ++i) {
        act(i);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      }
    });
  }
  void stop_user() {
    acting_ = false;
    if (user_.joinable()) user_.join();
  }

 private:
  std::atomic<bool> acting_{false};
  std::thread user_;
};

}  // namespace quorvel::test
