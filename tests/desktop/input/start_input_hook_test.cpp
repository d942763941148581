#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <sched.h>
#include <sys/syscall.h>

#include <cerrno>

#include "activity/x11_input_hook.hpp"
#include "support/refused_syscall.hpp"
#include "support/scoped_env.hpp"
#include "wait_until.hpp"
#include "x_injector.hpp"
#include "support/xvfb_server.hpp"

namespace quorvel::activity {
namespace {

// Threads of this process whose kernel name is `name`.
int threads_named(const std::string& name) {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) ++count;
  }
  return count;
}

TEST(StartInputHookTest, TwoStartsRunOneNamedHookThread) {
  auto server = test::XvfbServer::start();
  ASSERT_NE(server, nullptr);
  test::ScopedEnv env("DISPLAY", server->display());
  constexpr std::int64_t kLongAgo = 1'000'000'000;
  auto monitor = std::make_shared<ActivityMonitor>(kLongAgo);
  // Linux keeps the first 15 characters of a thread's name.
  const std::string kernel_name = std::string(kInputHookThreadName).substr(0, 15);
  ASSERT_EQ(threads_named(kernel_name), 0);

  ASSERT_TRUE(start_input_hook(monitor).ok());
  ASSERT_TRUE(start_input_hook(monitor).ok());

  // The thread needs a moment before it records: move until it has seen input.
  auto input = test::XInjector::open(server->display());
  ASSERT_NE(input, nullptr);
  int x = 0;
  ASSERT_TRUE(test::wait_until([&] {
    input->move_to(x++ % 1000, 10);
    return monitor->last_input_at() != kLongAgo;
  }));
  EXPECT_EQ(threads_named(kernel_name), 1);
  const MonitorStatus status = monitor->status();
  EXPECT_TRUE(status.available);
  EXPECT_EQ(status.error, std::nullopt);

  // The thread ends with its display, before the test process does.
  input.reset();
  server->kill();
  EXPECT_TRUE(test::wait_until([&] { return threads_named(kernel_name) == 0; }));
}

// A hook that cannot record is never shown as available: not in the moment
// after its start, nor once it has given up.
TEST(StartInputHookTest, AHookThatCannotStartIsNeverAvailable) {
  const auto no_record = test::XvfbServer::start({.screen = "640x480x24", .extra_args = {"-extension", "RECORD"}});
  ASSERT_NE(no_record, nullptr);
  struct Case {
    const char* what;
    std::optional<std::string> display;
    const char* reason;
  };
  const Case cases[] = {
      {"no display", std::nullopt, "KeyboardError"},
      {"a display without RECORD", no_record->display(), "XRecordExtensionError"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScopedEnv env("DISPLAY", c.display);
    auto monitor = std::make_shared<ActivityMonitor>(0);
    ASSERT_TRUE(start_input_hook(monitor).ok());
    bool ever_available = false;
    ASSERT_TRUE(test::wait_until([&] {
      const MonitorStatus status = monitor->status();
      ever_available |= status.available;
      return status.error.has_value();
    }));
    EXPECT_FALSE(ever_available);
    const MonitorStatus status = monitor->status();
    EXPECT_FALSE(status.available);
    EXPECT_EQ(status.error, std::string("Global input monitoring is unavailable: ") + c.reason);
  }
}

// A process out of threads: the start reports the spawn error and the monitor
// carries the reason for the page, instead of a null error.
TEST(StartInputHookTest, AThreadThatCannotBeCreatedLeavesTheReasonInTheMonitor) {
  const std::string report = test::in_child_refusing({SYS_clone, SYS_clone3}, EAGAIN, [] {
    auto monitor = std::make_shared<ActivityMonitor>(0);
    const Status<std::string> started = start_input_hook(monitor);
    const MonitorStatus status = monitor->status();
    return (started.ok() ? std::string("started") : started.error()) + " | " +
           (status.available ? "available" : "unavailable") + " | " + status.error.value_or("no error");
  });
  EXPECT_EQ(report,
            "failed to spawn input hook thread | unavailable | Global input monitoring is "
            "unavailable: failed to spawn input hook thread");
}

}  // namespace
}  // namespace quorvel::activity
