#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "activity/gnome_idle_source.hpp"
#include "activity/x11_input_hook.hpp"
#include "gnome_session_fixture.hpp"
#include "shell_bus.hpp"
#include "support/scoped_env.hpp"

namespace quorvel::activity {
namespace {

using namespace std::chrono_literals;
constexpr std::int64_t kLongAgo = 1'000'000'000;
constexpr std::uint32_t kLeftShift = 42;  // evdev: a key press that types nothing

std::int64_t now_s() { return static_cast<std::int64_t>(time(nullptr)); }

// Active seconds in [from, to), asked second by second so a slot boundary
// on the way does not matter.
int active_seconds(const ActivityMonitor& monitor, std::int64_t from, std::int64_t to) {
  int active = 0;
  for (std::int64_t t = from; t < to; ++t) active += static_cast<int>(monitor.peek_segment(t, t + 1).active_seconds);
  return active;
}

int threads_named(const std::string& name) {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) ++count;
  }
  return count;
}

void sleep_to_second(std::int64_t second) {
  while (now_s() < second) std::this_thread::sleep_for(20ms);
}

class GnomeIdleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shell_ = test::start_shell({});
    ASSERT_NE(shell_, nullptr);
    monitor_->set_counting(true);
  }
  std::unique_ptr<test::GnomeShellSession> shell_;
  std::shared_ptr<ActivityMonitor> monitor_ = std::make_shared<ActivityMonitor>(kLongAgo);
};

TEST_F(GnomeIdleTest, InjectedInputMarksItsSecondsAndTheIdleEdgeEndsThem) {
  auto source = GnomeIdleSource::start(monitor_, shell_->bus_address());
  ASSERT_TRUE(source) << source.error();
  const MonitorStatus status = monitor_->status();
  EXPECT_TRUE(status.available);
  EXPECT_EQ(status.error, std::nullopt);
  EXPECT_EQ(status.source, "org.gnome.Mutter.IdleMonitor");
  EXPECT_FALSE(status.counts_measured);

  // No input: no active second, and last input stays where it was.
  const std::int64_t quiet_from = now_s() + 1;
  sleep_to_second(quiet_from + 3);
  EXPECT_EQ(active_seconds(*monitor_, quiet_from, quiet_from + 3), 0);
  EXPECT_LT(monitor_->last_input_at(), quiet_from);

  // Pointer motion through RemoteDesktop, five times a second for three seconds.
  test::ShellBus bus(shell_->bus_address());
  ASSERT_TRUE(bus.connected()) << bus.last_error();
  const std::int64_t input_from = now_s() + 1;
  sleep_to_second(input_from);
  std::int64_t last_input = 0;
  for (int i = 0; now_s() < input_from + 3; ++i) {
    ASSERT_TRUE(bus.move_pointer(i % 2 == 0 ? 5 : -5, 0)) << bus.last_error();
    last_input = now_s();
    std::this_thread::sleep_for(200ms);
  }
  // Then nothing: the seconds after the last input stay inactive.
  sleep_to_second(last_input + 4);
  EXPECT_EQ(active_seconds(*monitor_, input_from, input_from + 3), 3);
  EXPECT_GE(monitor_->last_input_at(), last_input - 1);
  EXPECT_LE(monitor_->last_input_at(), last_input);
  EXPECT_EQ(active_seconds(*monitor_, last_input + 1, last_input + 4), 0);

  // A key press after the idle edge is activity again, and not a counted key.
  const std::int64_t before_key = monitor_->last_input_at();
  ASSERT_TRUE(bus.press_key(kLeftShift)) << bus.last_error();
  const std::int64_t key_second = now_s();
  EXPECT_TRUE(test::eventually([&] { return monitor_->last_input_at() > before_key; }, 5s));
  EXPECT_GE(monitor_->last_input_at(), key_second - 1);
  EXPECT_EQ(active_seconds(*monitor_, key_second - 1, key_second + 1), 1);
  EXPECT_EQ(monitor_->peek_segment(key_second, key_second + 1).keystrokes, 0u);
  EXPECT_EQ(monitor_->peek_segment(key_second, key_second + 1).mouse_clicks, 0u);
}

TEST_F(GnomeIdleTest, StartGnomeActivityRunsOneNamedThreadUntilStopped) {
  test::ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", shell_->bus_address());
  const std::string kernel_name = std::string(kInputHookThreadName).substr(0, 15);
  ASSERT_EQ(threads_named(kernel_name), 0);
  ASSERT_TRUE(start_gnome_activity(monitor_).ok());
  ASSERT_TRUE(start_gnome_activity(monitor_).ok());
  EXPECT_EQ(threads_named(kernel_name), 1);
  EXPECT_TRUE(monitor_->status().available);

  test::ShellBus bus(shell_->bus_address());
  ASSERT_TRUE(bus.move_pointer(3, 3)) << bus.last_error();
  EXPECT_TRUE(test::eventually([&] { return monitor_->last_input_at() != kLongAgo; }, 5s));

  stop_gnome_activity();
  EXPECT_EQ(threads_named(kernel_name), 0);
  EXPECT_FALSE(monitor_->status().available);
}

TEST(GnomeIdleAbsentTest, ABusWithoutTheShellFailsTheMonitorWithTheReason) {
  test::GnomeShellOptions options;
  options.shell = false;
  auto bus_only = test::start_shell(options);
  ASSERT_NE(bus_only, nullptr);
  auto monitor = std::make_shared<ActivityMonitor>(kLongAgo);

  auto source = GnomeIdleSource::start(monitor, bus_only->bus_address());
  ASSERT_FALSE(source);
  EXPECT_NE(source.error().find("Global input monitoring is unavailable: "), std::string::npos) << source.error();
  EXPECT_NE(source.error().find("org.gnome.Mutter.IdleMonitor"), std::string::npos) << source.error();
  const MonitorStatus status = monitor->status();
  EXPECT_FALSE(status.available);
  EXPECT_EQ(status.error, source.error());
  EXPECT_EQ(status.source, "org.gnome.Mutter.IdleMonitor");

  // No bus at all: the reason says so.
  auto nowhere = std::make_shared<ActivityMonitor>(kLongAgo);
  auto none = GnomeIdleSource::start(nowhere, "unix:path=/nonexistent/bus");
  ASSERT_FALSE(none);
  EXPECT_NE(none.error().find("session bus"), std::string::npos) << none.error();
  EXPECT_EQ(nowhere->status().error, none.error());
}

}  // namespace
}  // namespace quorvel::activity
