#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/thread_pool.hpp"

namespace quorvel::runtime {
namespace {

std::string current_thread_name() {
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

TEST(ThreadPoolTest, RunsQueuedTasksInOrderAndFinishesThemOnShutdown) {
  ThreadPool pool("fifo", 1);
  std::vector<int> order;  // one worker: no lock needed
  std::latch gate(1);
  ASSERT_TRUE(pool.submit([&] { gate.wait(); }));
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(pool.submit([&order, i] { order.push_back(i); }));
  gate.count_down();
  pool.shutdown();  // all 100 are still queued behind the gate

  ASSERT_EQ(order.size(), 100u);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

TEST(ThreadPoolTest, SurvivesThrowingTasks) {
  ThreadPool pool("fragile", 1);
  std::atomic<bool> ran_after = false;
  ASSERT_TRUE(pool.submit([] { throw std::runtime_error("boom"); }));
  ASSERT_TRUE(pool.submit([] { throw 42; }));
  ASSERT_TRUE(pool.submit([&] { ran_after = true; }));
  pool.shutdown();
  EXPECT_TRUE(ran_after);
}

TEST(ThreadPoolTest, RefusesWorkAfterShutdown) {
  ThreadPool pool("closed", 2);
  pool.shutdown();
  bool ran = false;
  EXPECT_FALSE(pool.submit([&] { ran = true; }));
  pool.shutdown();  // idempotent
  EXPECT_FALSE(ran);
}

TEST(ThreadPoolTest, NamesEachWorkerWithinTheSystemLimit) {
  struct Case {
    const char* pool;
    std::size_t threads;
    std::set<std::string> expected;
  };
  const Case cases[] = {
      {"cmd", 2, {"cmd-0", "cmd-1"}},
      {"quorvel-commands", 3, {"quorvel-comma-0", "quorvel-comma-1", "quorvel-comma-2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pool);
    ThreadPool pool(c.pool, c.threads);
    std::mutex mutex;
    std::set<std::string> names;
    // Every task waits for all the others, so each runs on its own worker.
    std::latch all_running(static_cast<std::ptrdiff_t>(c.threads));
    for (std::size_t i = 0; i < c.threads; ++i) {
      ASSERT_TRUE(pool.submit([&] {
        all_running.arrive_and_wait();
        std::lock_guard lock(mutex);
        names.insert(current_thread_name());
      }));
    }
    pool.shutdown();
    EXPECT_EQ(names, c.expected);
  }
}

}  // namespace
}  // namespace quorvel::runtime
