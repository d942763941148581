#pragma once
// What the page can ask of the upload loop.
#include <memory>

#include "engine/command_error.hpp"
#include "engine/engine.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace quorvel::sync {

// Makes network-failed intervals due, nudges the heartbeat and the upload
// loop, runs a pass of its own and answers with the snapshot.
Result<Json, engine::CommandError> sync_now(const std::shared_ptr<engine::Engine>& engine);

// The signed-in employee's failed intervals: pending again with a fresh count
// (`retry`), or removed with their sites, screenshot rows and files.
Result<Json, engine::CommandError> resolve_failed(const std::shared_ptr<engine::Engine>& engine, bool retry);

}  // namespace quorvel::sync
