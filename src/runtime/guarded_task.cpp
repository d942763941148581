#include "runtime/guarded_task.hpp"

#include <exception>

#include "util/log.hpp"

namespace quorvel::runtime {

void run_guarded(std::string_view where, const std::function<void()>& task) noexcept {
  try {
    task();
  } catch (const std::exception& e) {
    log::error(log::engine(), "task on {} failed: {}", where, e.what());
  } catch (...) {
    log::error(log::engine(), "task on {} failed: {}", where, "unknown failure");
  }
}

}  // namespace quorvel::runtime
