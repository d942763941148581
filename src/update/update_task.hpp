#pragma once
// The update checker: asks the server for a newer agent every six hours, or
// at once when the user asks, and installs it whenever the timer is neither
// running nor on a break.
#include <memory>

#include "engine/engine.hpp"
#include "engine/startup.hpp"
#include "runtime/scheduler.hpp"
#include "update/update_facility.hpp"

namespace quorvel::update {

// Runs once a minute, or at once when the engine's update nudge comes.
runtime::JobId start_update_checker(const std::shared_ptr<engine::Engine>& engine,
                                    std::shared_ptr<UpdateFacility> facility);

// The same as start-up's starter for the update checker.
engine::LoopStarter update_checker(std::shared_ptr<UpdateFacility> facility);

}  // namespace quorvel::update
