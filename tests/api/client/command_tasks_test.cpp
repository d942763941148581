// Commands run as the app runs them, each as a task of its own: one waiting
// on the server never keeps a local one from answering.
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "account_fixture.hpp"
#include "runtime/task_group.hpp"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kWebsite = "6a1e3b52-8c4d-4f1a-b7e2-3d9c5a0f1e11";

class CommandTasksTest : public AccountTest {
 protected:
  // Starts `command` the way the bridge does; its reply arrives in the future.
  std::future<commands::Reply> submit(const std::string& command) {
    auto reply = std::make_shared<std::promise<commands::Reply>>();
    std::future<commands::Reply> out = reply->get_future();
    EXPECT_TRUE(tasks.submit([this, command, reply] { reply->set_value(run(command)); }));
    return out;
  }
  void TearDown() override {
    server.admin("POST", "/__admin/faults/release");
    tasks.shutdown();
    AccountTest::TearDown();
  }
  runtime::TaskGroup tasks{"test-cmd"};
};

TEST_F(CommandTasksTest, LocalCommandsAnswerWhileOthersWaitOnTheServer) {
  sign_in();
  ASSERT_EQ(ok("start_timer", {{"projectId", kWebsite}, {"taskId", nullptr}})["tracking"], true);
  fault({{"path", "/api/v1/projects"}, {"hold", true}, {"count", 4}});
  std::vector<std::future<commands::Reply>> waiting;
  for (int i = 0; i < 4; ++i) waiting.push_back(submit("list_projects"));
  for (int i = 0; i < 500 && received("GET", "/projects").size() < 4; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(received("GET", "/projects").size(), 4u);

  // The held answers come after a minute at the latest; these must not wait for them.
  auto stopped = submit("stop_timer");
  auto state = submit("get_state");
  ASSERT_EQ(stopped.wait_for(20s), std::future_status::ready);
  ASSERT_EQ(state.wait_for(20s), std::future_status::ready);
  const commands::Reply stop = stopped.get();
  ASSERT_EQ(stop.kind, commands::Reply::Kind::Ok) << stop.value.dump();
  EXPECT_EQ(stop.value["tracking"], false);
  EXPECT_EQ(state.get().kind, commands::Reply::Kind::Ok);
  for (auto& w : waiting) EXPECT_EQ(w.wait_for(0s), std::future_status::timeout);

  server.admin("POST", "/__admin/faults/release");
  for (auto& w : waiting) {
    const commands::Reply r = w.get();
    EXPECT_EQ(r.kind, commands::Reply::Kind::Ok) << r.value.dump();
    EXPECT_TRUE(r.value.is_array());
  }
}

}  // namespace
}  // namespace quorvel::test
