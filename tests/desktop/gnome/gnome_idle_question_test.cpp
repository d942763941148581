// The idle question on a real headless GNOME Shell: the engine with the
// activity Mutter's IdleMonitor reports, on virtual time kept in step with
// the wall clock (the source stamps input with it). Input injected through
// Mutter's RemoteDesktop keeps the question away; once it stops the
// question comes after the time-out.
#include <atomic>

#include "activity/gnome_idle_source.hpp"
#include "engine/wall_stepped_fixture.hpp"
#include "gnome_session_fixture.hpp"
#include "shell_bus.hpp"

namespace quorvel::test {
namespace {

class GnomeIdleQuestionTest : public WallSteppedTimerTest {
 protected:
  void SetUp() override {
    shell = start_shell({});
    ASSERT_NE(shell, nullptr);
    bus = std::make_unique<ShellBus>(shell->bus_address());
    ASSERT_TRUE(bus->connected()) << bus->last_error();

    TimerTest::SetUp();
    set_policy([](engine::PolicyState& p) { p.policy.idle_timeout_seconds = kTimeout; });
    auto source = activity::GnomeIdleSource::start(monitor, shell->bus_address());
    ASSERT_TRUE(source.ok()) << source.error();
    idle_source = std::move(source).value();
    wait_for_wall(clock->wall_ms());
    start_ok();
  }

  void TearDown() override {
    stop_user();
    if (idle_source) idle_source->stop();
    WallSteppedTimerTest::TearDown();
  }

  // The pointer nudged every 300 ms, as a user moving the mouse.
  void start_input() {
    start_user([this](int i) {
      if (!bus->move_pointer(i % 2 == 0 ? 5 : -5, 0)) failed_moves++;
    });
  }

  static constexpr std::int64_t kTimeout = 4;
  std::unique_ptr<GnomeShellSession> shell;
  std::unique_ptr<ShellBus> bus;
  std::unique_ptr<activity::GnomeIdleSource> idle_source;
  std::atomic<int> failed_moves{0};
};

TEST_F(GnomeIdleQuestionTest, InputKeepsTheQuestionAwayAndItComesOnceTheInputStops) {
  start_input();
  advance_in_step(3 * kTimeout);
  EXPECT_EQ(failed_moves, 0) << bus->last_error();
  EXPECT_TRUE(events("quorvel://idle").empty()) << "asked while the user was moving the mouse";
  const Json slot = snapshot()["currentSlot"];
  EXPECT_EQ(slot["activityTracked"], true);
  // Nearly every second of the input counts; nothing is counted as a click.
  EXPECT_GE(slot["activeSeconds"].get<int>(), 2 * kTimeout) << slot.dump();
  EXPECT_EQ(slot["mouseClicksCount"], 0) << slot.dump();

  stop_user();
  const std::int64_t stopped_at = now_s();
  advance_in_step(kTimeout + 3);
  const auto asked = events("quorvel://idle");
  ASSERT_EQ(asked.size(), 1u);
  // Asked one time-out after the last input; the idle period begins the
  // second after it, not at the question.
  const std::int64_t idle_seconds = asked[0]["idleSeconds"].get<std::int64_t>();
  EXPECT_GE(idle_seconds, kTimeout - 1);
  EXPECT_LE(idle_seconds, now_s() - stopped_at + 1);
  EXPECT_EQ(snapshot()["inputMonitoring"]["source"], "org.gnome.Mutter.IdleMonitor");
}

}  // namespace
}  // namespace quorvel::test
