#include "runtime/thread_pool.hpp"

#include <utility>

#include "runtime/guarded_task.hpp"
#include "runtime/thread_name.hpp"

namespace quorvel::runtime {

ThreadPool::ThreadPool(std::string name, std::size_t threads) : name_(std::move(name)) {
  if (threads == 0) threads = 1;  // a pool that never runs its tasks helps nobody
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    threads_.emplace_back([this, i] {
      set_current_thread_name(thread_name(name_, "-" + std::to_string(i)));
      worker_loop();
    });
  }
}

ThreadPool::~ThreadPool() { shutdown(); }

bool ThreadPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    queue_.push_back(std::move(task));
  }
  cv_.notify_one();
  return true;
}

void ThreadPool::shutdown() {
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    workers.swap(threads_);
  }
  cv_.notify_all();
  for (auto& worker : workers) worker.join();
}

void ThreadPool::worker_loop() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      // Queued work still runs after shutdown began; only an empty queue ends us.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    run_guarded(name_, task);
  }
}

}  // namespace quorvel::runtime
