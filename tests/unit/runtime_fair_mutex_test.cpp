#include <gtest/gtest.h>

#include <chrono>
#include <latch>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "runtime/fair_mutex.hpp"

namespace quorvel::runtime {
namespace {

using namespace std::chrono_literals;

// Waits (with a hang guard) until `count` threads hold or wait for the lock.
::testing::AssertionResult reaches_contenders(const FairMutex& m, std::uint64_t count) {
  const auto give_up = std::chrono::steady_clock::now() + 10s;
  while (m.contenders() != count) {
    if (std::chrono::steady_clock::now() > give_up) {
      return ::testing::AssertionFailure() << "contenders stuck at " << m.contenders();
    }
    std::this_thread::yield();
  }
  return ::testing::AssertionSuccess();
}

TEST(FairMutexTest, ServesWaitersInArrivalOrder) {
  constexpr int kWaiters = 8;
  FairMutex m;
  std::vector<int> order;  // guarded by m
  std::vector<std::thread> waiters;

  m.lock();
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&, i] {
      std::lock_guard guard(m);
      order.push_back(i);
    });
    // The next one starts only once this one is queued.
    ASSERT_TRUE(reaches_contenders(m, i + 2));
  }
  m.unlock();
  for (auto& t : waiters) t.join();

  std::vector<int> arrival(kWaiters);
  std::iota(arrival.begin(), arrival.end(), 0);
  EXPECT_EQ(order, arrival);
}

TEST(FairMutexTest, TryLockNeverJumpsTheQueue) {
  FairMutex m;
  ASSERT_TRUE(m.try_lock());
  EXPECT_FALSE(m.try_lock());

  std::latch holding(1);
  std::latch release(1);
  std::thread waiter([&] {
    m.lock();
    holding.count_down();
    release.wait();
    m.unlock();
  });
  ASSERT_TRUE(reaches_contenders(m, 2));
  m.unlock();
  // The lock is the waiter's now, whether or not its thread woke up yet.
  EXPECT_FALSE(m.try_lock());
  holding.wait();
  release.count_down();
  waiter.join();

  EXPECT_TRUE(m.try_lock());
  m.unlock();
  EXPECT_EQ(m.contenders(), 0u);
}

TEST(FairMutexTest, ExcludesConcurrentHolders) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 5000;
  FairMutex m;
  long counter = 0;  // deliberately plain: only the lock protects it
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        std::scoped_lock guard(m);
        counter = counter + 1;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, kThreads * kRounds);
}

}  // namespace
}  // namespace quorvel::runtime
