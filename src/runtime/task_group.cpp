#include "runtime/task_group.hpp"

#include <exception>
#include <system_error>
#include <utility>

#include "runtime/guarded_task.hpp"
#include "runtime/thread_name.hpp"
#include "util/log.hpp"

namespace quorvel::runtime {

TaskGroup::TaskGroup(std::string name) : name_(std::move(name)) {}

TaskGroup::~TaskGroup() { shutdown(); }

// Joins the threads whose tasks have ended; they have nothing left to do but return.
void TaskGroup::reap_finished(std::unique_lock<std::mutex>& lock) {
  std::vector<std::thread> done;
  for (const std::uint64_t id : finished_) {
    for (auto it = running_.begin(); it != running_.end(); ++it) {
      if (it->first == id) {
        done.push_back(std::move(it->second));
        running_.erase(it);
        break;
      }
    }
  }
  finished_.clear();
  lock.unlock();
  for (std::thread& t : done) t.join();
  lock.lock();
}

bool TaskGroup::submit(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  if (stopping_) return false;
  reap_finished(lock);
  if (stopping_) return false;
  const std::uint64_t id = next_id_++;
  auto body = [this, id, task = std::move(task)] {
    set_current_thread_name(thread_name(name_, "-" + std::to_string(id % 1000)));
    run_guarded(name_, task);
    {
      std::lock_guard l(mutex_);
      finished_.push_back(id);
    }
    all_ended_.notify_all();
  };
  try {
    // Started under the lock, so the task's end always finds its entry.
    running_.emplace_back(id, std::thread(std::move(body)));
  } catch (const std::system_error& e) {
    log::error(log::engine(), "no thread for a task on {}: {}", name_, e.what());
    return false;
  }
  return true;
}

void TaskGroup::shutdown() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  all_ended_.wait(lock, [&] { return finished_.size() == running_.size(); });
  reap_finished(lock);
}

}  // namespace quorvel::runtime
