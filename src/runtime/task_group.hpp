#pragma once
// A thread of its own for every task, so that no task waits for another to
// give back a worker: what the page's commands and the tray's toggle run on,
// where a local command must answer while others wait on the network.
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <condition_variable>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::runtime {

class TaskGroup {
 public:
  explicit TaskGroup(std::string name);
  ~TaskGroup();  // shuts down

  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // Starts `task` at once on a new thread. False after shutdown began, or
  // when no thread could be made (the task is not run). A task that throws
  // is logged; nothing else notices.
  bool submit(std::function<void()> task);
  // Takes no more tasks and waits for the running ones to end.
  void shutdown();

 private:
  void reap_finished(std::unique_lock<std::mutex>& lock);

  std::string name_;
  std::mutex mutex_;
  std::condition_variable all_ended_;
  bool stopping_ = false;
  std::uint64_t next_id_ = 0;
  std::list<std::pair<std::uint64_t, std::thread>> running_;
  std::vector<std::uint64_t> finished_;
};

}  // namespace quorvel::runtime
