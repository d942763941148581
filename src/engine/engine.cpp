#include "engine/engine.hpp"

#include "util/log.hpp"

namespace quorvel::engine {

std::shared_ptr<Engine> Engine::create(EngineDeps deps) {
  return std::shared_ptr<Engine>(new Engine(std::move(deps)));
}

Engine::Engine(EngineDeps deps)
    : dir_lock_(std::move(deps.dir_lock)),
      data_dir_(std::move(deps.data_dir)),
      screenshots_dir_(std::move(deps.screenshots_dir)),
      device_id_(std::move(deps.device_id)),
      host_(std::move(deps.host)),
      monitor_(std::move(deps.monitor)),
      store_(std::move(deps.store)),
      scheduler_(std::move(deps.scheduler)),
      credentials_(std::move(deps.credentials)),
      random_(std::move(deps.random)),
      storage_limits_(deps.storage_limits) {
  state_.session = std::move(deps.session);
  state_.policy = std::move(deps.policy);
  created_wall_s_ = floor_div(host_->wall_ms(), 1000);
  created_monotonic_ms_ = host_->monotonic_ms();
  state_.tick.last_wall_s = created_wall_s_;
  state_.tick.last_monotonic_ms = created_monotonic_ms_;
}

void Engine::emit(const std::string& event, const Json& payload) const {
  std::string text;
  try {
    // Bad bytes in a server's text are replaced, not a reason to drop the event.
    text = payload.dump(-1, ' ', false, Json::error_handler_t::replace);
  } catch (const std::exception& e) {
    log::warn(log::engine(), "cannot serialize {}: {}", event, e.what());
    return;
  }
  host_->emit(event, text);
}

void Engine::emit_text(const std::string& event, const std::string& payload_json) const {
  host_->emit(event, payload_json);
}

}  // namespace quorvel::engine
