// The idle question on a real Wayland desktop: the engine with the activity
// the compositor reports, on virtual time kept in step with the wall clock
// (the source stamps input with it). Typing into a native window keeps the
// question away; once the typing stops it comes after the time-out.
#include "activity/wayland_idle_source.hpp"
#include "engine/wall_stepped_fixture.hpp"
#include "support/wayland_compositor.hpp"

namespace quorvel::test {
namespace {

class WaylandIdleQuestionTest : public WallSteppedTimerTest {
 protected:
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
    stop_user();
    if (idle_source) idle_source->stop();
    WallSteppedTimerTest::TearDown();
  }

  static constexpr std::int64_t kTimeout = 4;
  std::unique_ptr<WaylandCompositor> sway;
  std::unique_ptr<ChildProcess> notes;
  std::unique_ptr<activity::WaylandIdleSource> idle_source;
};

TEST_F(WaylandIdleQuestionTest, TypingKeepsTheQuestionAwayAndItComesOnceTheTypingStops) {
  // A key into the focused window every 300 ms, as a user types.
  start_user([this](int) { (void)sway->type_text("a"); });
  advance_in_step(3 * kTimeout);
  EXPECT_TRUE(events("quorvel://idle").empty()) << "asked while the user was typing";
  const Json slot = snapshot()["currentSlot"];
  EXPECT_EQ(slot["activityTracked"], true);
  // Nearly every second of the typing counts; keys are not counted here.
  EXPECT_GE(slot["activeSeconds"].get<int>(), 2 * kTimeout) << slot.dump();
  EXPECT_EQ(slot["keystrokesCount"], 0);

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
  EXPECT_EQ(snapshot()["inputMonitoring"]["source"], "org_kde_kwin_idle");
}

}  // namespace
}  // namespace quorvel::test
