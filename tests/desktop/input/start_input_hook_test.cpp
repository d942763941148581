#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "activity/x11_input_hook.hpp"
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

}  // namespace
}  // namespace quorvel::activity
