// The Wayland idle source against real headless compositors: sway offers
// org_kde_kwin_idle, KWin ext_idle_notifier_v1 too. Input is injected as a
// user's (wtype and the seat cursor on sway, fake input on KWin).
#include "activity/wayland_idle_source.hpp"
#include "activity/x11_input_hook.hpp"  // kInputUnavailablePrefix

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <thread>

#include "bare_wayland_server.hpp"
#include "support/wayland_compositor.hpp"
#include "util/slot_math.hpp"

namespace quorvel::test {
// For the test names CTest lists.
void PrintTo(CompositorKind kind, std::ostream* out) { *out << name_of(kind); }
}  // namespace quorvel::test

namespace quorvel::activity {
namespace {

using test::CompositorKind;
using test::WaylandCompositor;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::int64_t wall_s() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Active seconds in [from, to), across a slot boundary too.
std::int64_t active_seconds(const ActivityMonitor& m, std::int64_t from, std::int64_t to) {
  std::int64_t total = 0;
  for (std::int64_t start = from; start < to;) {
    const std::int64_t end = std::min(to, util::slot_end(util::slot_index(start)));
    total += m.peek_segment(start, end).active_seconds;
    start = end;
  }
  return total;
}

bool has_thread_named(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) return true;
  }
  return false;
}

template <typename Predicate>
bool wait_for(Predicate ready, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!ready()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

class WaylandIdleSourceTest : public ::testing::TestWithParam<CompositorKind> {
 protected:
  void SetUp() override {
    auto started = WaylandCompositor::start({.kind = GetParam()});
    ASSERT_TRUE(started.ok()) << started.error();
    compositor = std::move(started.value());
    monitor = std::make_shared<ActivityMonitor>(wall_s());
    auto source_started = WaylandIdleSource::start(monitor, compositor->socket_path());
    ASSERT_TRUE(source_started.ok()) << source_started.error();
    source = std::move(source_started.value());
  }
  void TearDown() override {
    source.reset();
    compositor.reset();
  }

  // Quiet until the compositor has said "idle".
  void wait_until_idle() {
    ASSERT_TRUE(wait_for([&] { return source->edges().idle; }, 5s)) << "no idle notification came";
  }
  void nudge() {
    auto moved = compositor->move_pointer(5, 5);
    ASSERT_TRUE(moved.ok()) << moved.error();
  }

  std::unique_ptr<WaylandCompositor> compositor;
  std::shared_ptr<ActivityMonitor> monitor;
  std::unique_ptr<WaylandIdleSource> source;
};

TEST_P(WaylandIdleSourceTest, PicksTheDesktopsInterfaceAndMeasuresNoCounts) {
  const char* expected = GetParam() == CompositorKind::KWin ? kExtIdleNotifier : kKdeIdle;
  EXPECT_EQ(source->interface_name(), expected);
  const MonitorStatus status = monitor->status();
  EXPECT_TRUE(status.available);
  EXPECT_FALSE(status.error.has_value());
  EXPECT_EQ(status.source, expected);
  EXPECT_FALSE(status.counts_measured);
  EXPECT_TRUE(has_thread_named("quorvel-input-h"));
  source->stop();
  EXPECT_FALSE(monitor->status().available);
  EXPECT_FALSE(monitor->source_failed());
  EXPECT_FALSE(has_thread_named("quorvel-input-h"));
}

TEST_P(WaylandIdleSourceTest, TheIdleEdgeComesAboutASecondAfterTheLastInput) {
  wait_until_idle();
  for (int round = 0; round < 3; ++round) {
    const auto before = source->edges();
    nudge();
    const auto input_done = Clock::now();
    ASSERT_TRUE(wait_for([&] { return source->edges().idled > before.idled; }, 5s)) << "no idle edge";
    const auto after = source->edges();
    EXPECT_GT(after.resumed, before.resumed);
    const double seconds = std::chrono::duration<double>(after.last - input_done).count();
    RecordProperty("idle_edge_after_s_" + std::to_string(round), std::to_string(seconds));
    EXPECT_GE(seconds, 0.6);
    EXPECT_LE(seconds, 1.8);
    // The last input was about a second before the edge, in wall-clock seconds.
    EXPECT_LE(std::abs(monitor->last_input_at() - (wall_s() - 1)), 1);
  }
}

TEST_P(WaylandIdleSourceTest, TypingForFourSecondsCountsItsSecondsButNoKeys) {
  auto window = compositor->open_window("quorvel-typing");
  ASSERT_TRUE(window.ok()) << window.error();
  wait_until_idle();
  monitor->set_counting(true);
  const std::int64_t from = wall_s();
  const auto until = Clock::now() + 4s;
  while (Clock::now() < until) {
    auto typed = compositor->type_text("abc");
    ASSERT_TRUE(typed.ok()) << typed.error();
    // While typing goes on, the last input is now.
    EXPECT_LE(wall_s() - monitor->last_input_at(), 2);
    std::this_thread::sleep_for(200ms);
  }
  wait_until_idle();
  const std::int64_t to = wall_s() + 1;
  const std::int64_t active = active_seconds(*monitor, from, to);
  RecordProperty("active_seconds", static_cast<int>(active));
  EXPECT_GE(active, 3);
  EXPECT_LE(active, 6);
  const auto summary = monitor->peek_segment(from, from + 1);
  EXPECT_EQ(summary.keystrokes, 0u);
  EXPECT_EQ(summary.mouse_clicks, 0u);
}

TEST_P(WaylandIdleSourceTest, NoActiveSecondsWhileNothingHappens) {
  wait_until_idle();
  monitor->set_counting(true);
  const std::int64_t last_input = monitor->last_input_at();
  const std::int64_t from = wall_s();
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(active_seconds(*monitor, from - 1, wall_s() + 1), 0);
  EXPECT_EQ(monitor->last_input_at(), last_input);
  EXPECT_EQ(source->edges().resumed, 0u);
}

TEST_P(WaylandIdleSourceTest, ACompositorThatGoesAwayFailsTheMonitor) {
  compositor->stop();
  ASSERT_TRUE(wait_for([&] { return monitor->source_failed(); }, 5s));
  const MonitorStatus status = monitor->status();
  EXPECT_FALSE(status.available);
  EXPECT_EQ(status.error, std::string(kInputUnavailablePrefix).append(kWaylandConnectionLost));
}

INSTANTIATE_TEST_SUITE_P(Compositors, WaylandIdleSourceTest,
                         ::testing::Values(CompositorKind::Sway, CompositorKind::KWin),
                         [](const auto& info) { return std::string(test::name_of(info.param)); });

TEST(WaylandActivity, AWrongDisplayLeavesTheMonitorUnavailableWithTheReason) {
  auto monitor = std::make_shared<ActivityMonitor>(wall_s());
  wayland::DesktopSession session;
  session.type = wayland::SessionType::Wayland;
  session.wayland_display = "/nonexistent/wayland-quorvel";
  auto started = start_wayland_activity(monitor, session);
  ASSERT_FALSE(started.ok());
  const std::string expected = std::string(kInputUnavailablePrefix) +
                               "cannot connect to the Wayland display \"/nonexistent/wayland-quorvel\": " +
                               "No such file or directory";
  EXPECT_EQ(started.error(), expected);
  const MonitorStatus status = monitor->status();
  EXPECT_FALSE(status.available);
  EXPECT_EQ(status.error, expected);
  EXPECT_TRUE(monitor->source_failed());
  // Claimed once: a second start does nothing.
  EXPECT_TRUE(start_wayland_activity(monitor, session).ok());
}

TEST(WaylandActivity, ADesktopWithoutIdleNotificationsSaysSo) {
  auto server = test::BareWaylandServer::start();
  ASSERT_NE(server, nullptr);
  auto monitor = std::make_shared<ActivityMonitor>(wall_s());
  auto started = WaylandIdleSource::start(monitor, server->socket_path());
  ASSERT_FALSE(started.ok());
  const std::string expected = std::string(kInputUnavailablePrefix).append(kNoIdleInterface);
  EXPECT_EQ(started.error(), expected);
  EXPECT_EQ(monitor->status().error, expected);
  EXPECT_FALSE(monitor->status().available);
  EXPECT_TRUE(monitor->source_failed());
}

TEST(WaylandActivity, StartsAndStopsThroughTheStartUpEntry) {
  auto started = WaylandCompositor::start({.kind = CompositorKind::Sway});
  ASSERT_TRUE(started.ok()) << started.error();
  auto monitor = std::make_shared<ActivityMonitor>(wall_s());
  wayland::DesktopSession session;
  session.type = wayland::SessionType::Wayland;
  session.wayland_display = (*started)->socket_path();
  ASSERT_TRUE(start_wayland_activity(monitor, session).ok());
  EXPECT_TRUE(monitor->status().available);
  EXPECT_EQ(monitor->status().source, kKdeIdle);
  stop_wayland_activity();
  EXPECT_FALSE(monitor->status().available);
  EXPECT_FALSE(monitor->source_failed());
}

}  // namespace
}  // namespace quorvel::activity
