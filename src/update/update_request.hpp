#pragma once
// "Update now": the next pass of the update checker checks at once.
#include <memory>

#include "engine/engine.hpp"
#include "util/json.hpp"

namespace quorvel::update {

// Marks a check as requested, wakes the checker and returns the snapshot at
// once; progress and failures show later in the snapshot's `update`.
Json request_update(const std::shared_ptr<engine::Engine>& engine);

}  // namespace quorvel::update
