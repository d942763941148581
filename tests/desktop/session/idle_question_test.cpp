// The idle question on a real Wayland desktop: the engine with the activity
// the compositor reports, on virtual time kept in step with the wall clock
// (the source stamps input with it). Typing into a native window keeps the
// question away; once the typing stops it comes after the time-out.
#include <atomic>
#include <chrono>
#include <thread>

#include "activity/wayland_idle_source.hpp"
#include "engine/timer_fixture.hpp"
#include "support/wayland_compositor.hpp"

namespace quorvel::test {
namespace {

std::int64_t wall_ms_now() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

class WaylandIdleQuestionTest : public TimerTest {
 protected:
  // Virtual time starts at the next wall-clock second.
  WaylandIdleQuestionTest() : TimerTest((wall_ms_now() / 1000 + 1) * 1000) {}

  void SetUp() override {
    auto started = WaylandCompositor::start({.kind = CompositorKind::Sway});
    ASSERT_TRUE(started.ok()) << started.error();
    sway = std::move(started).value();
    auto window = sway->open_window("native notes");
    ASSERT_TRUE(window.ok()) << window.error();
    notes = std::move(window).value();

    TimerTest::SetUp();
    set_policy([](engine::PolicyState& p) { p.policy.idle_timeout_seconds = kTimeout; });
    auto source = activity::WaylandIdleSource::start(monitor, sway->socket_path());
    ASSERT_TRUE(source.ok()) << source.error();
    idle_source = std::move(source).value();
    wait_for_wall(clock->wall_ms());
    start_ok();
  }

  void TearDown() override {
    stop_typing();
    if (idle_source) idle_source->stop();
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

  // A key into the focused window every 300 ms, as a user types.
  void start_typing() {
    typing = true;
    typist = std::thread([this] {
      while (typing) {
        (void)sway->type_text("a");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      }
    });
  }
  void stop_typing() {
    typing = false;
    if (typist.joinable()) typist.join();
  }

  static constexpr std::int64_t kTimeout = 4;
  std::unique_ptr<WaylandCompositor> sway;
  std::unique_ptr<ChildProcess> notes;
  std::unique_ptr<activity::WaylandIdleSource> idle_source;
  std::atomic<bool> typing{false};
  std::thread typist;
};

TEST_F(WaylandIdleQuestionTest, TypingKeepsTheQuestionAwayAndItComesOnceTheTypingStops) {
  start_typing();
  advance_in_step(3 * kTimeout);
  EXPECT_TRUE(events("quorvel://idle").empty()) << "asked while the user was typing";
  const Json slot = snapshot()["currentSlot"];
  EXPECT_EQ(slot["activityTracked"], true);
  // Nearly every second of the typing counts; keys are not counted here.
  EXPECT_GE(slot["activeSeconds"].get<int>(), 2 * kTimeout) << slot.dump();
  EXPECT_EQ(slot["keystrokesCount"], 0);

  stop_typing();
  const std::int64_t stopped_at = now_s();
  advance_in_step(kTimeout + 3);
  const auto asked = events("quorvel://idle");
  ASSERT_EQ(asked.size(), 1u);
  // Asked one time-out after the last input; the idle period begins the
  // second after it, not at the question.
  const std::int64_t idle_seconds = asked[0]["idleSeconds"].get<std::int64_t>();
  EXPECT_GE(idle_seconds, kTimeout - 1);
  EXPECT_LE(idle_seconds, now_s() - stopped_at + 1);
  EXPECT_EQ(snapshot()["inputMonitoring"]["source"], "org_kde_kwin_idle");
}

}  // namespace
}  // namespace quorvel::test
