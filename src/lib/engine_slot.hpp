#pragma once
// Where start-up publishes the engine for the command handlers: empty until
// setup has finished, then the one engine for the rest of the process.
#include <memory>
#include <mutex>

#include "engine/engine.hpp"

namespace quorvel::lib {

class EngineSlot {
 public:
  void publish(std::shared_ptr<engine::Engine> engine) {
    std::lock_guard lock(mutex_);
    engine_ = std::move(engine);
  }
  std::shared_ptr<engine::Engine> get() const {
    std::lock_guard lock(mutex_);
    return engine_;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<engine::Engine> engine_;
};

}  // namespace quorvel::lib
