#include "update/update_request.hpp"

namespace quorvel::update {

Json request_update(const std::shared_ptr<engine::Engine>& engine) {
  auto s = engine->lock();
  s->update.check_requested = true;
  engine->nudge_update();
  return engine->snapshot(*s);
}

}  // namespace quorvel::update
