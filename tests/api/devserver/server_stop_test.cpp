// The server in-process: a stop that comes before (or while) the accept loop
// starts still ends run(). Over a child process the window is too narrow to
// hit on purpose; here the order is forced.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "server.hpp"
#include "store/store_test_support.hpp"

namespace quorvel::test {
namespace {

using devserver::DevServer;

std::unique_ptr<DevServer> make_server(const TempDir& dir) {
  devserver::Options options;
  options.data_dir = dir.path();
  auto server = DevServer::create(options);
  EXPECT_TRUE(server.ok()) << server.error();
  return server.ok() ? std::move(server).value() : nullptr;
}

// run() on its own thread; false when it had not returned within the limit
// (then the server is stopped again so the test can end).
bool run_returns(DevServer& server) {
  auto ran = std::async(std::launch::async, [&] { return server.run(); });
  if (ran.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return ran.get();
  server.stop();
  ran.wait();
  return false;
}

TEST(DevServerStopTest, StopBeforeRunEndsItAtOnce) {
  TempDir dir;
  auto server = make_server(dir);
  ASSERT_TRUE(server);
  server->stop();
  EXPECT_TRUE(run_returns(*server));
}

TEST(DevServerStopTest, StopRacingTheStartOfRunEndsIt) {
  for (int i = 0; i < 50; ++i) {
    TempDir dir;
    auto server = make_server(dir);
    ASSERT_TRUE(server);
    auto ran = std::async(std::launch::async, [&] { return server->run(); });
    server->stop();
    const bool ended = ran.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!ended) server->stop();  // once its loop runs, a stop is heard
    ran.wait();
    ASSERT_TRUE(ended) << "round " << i;
  }
}

}  // namespace
}  // namespace quorvel::test
