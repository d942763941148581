#pragma once
// Keeps the screenshot queue from eating the disk: trims it to its cap and
// pauses capturing while the queue or the disk is nearly full. Time is
// tracked either way.
#include <cstdint>
#include <optional>

#include "engine/engine.hpp"

namespace quorvel::engine {

// The status for `queued` bytes and `free_disk` bytes (nullopt: unknown,
// which never pauses). A full queue stays paused until it drains below the
// lower mark.
StorageStatus decide_storage_status(std::uint64_t queued, std::optional<std::uint64_t> free_disk,
                                    const StorageStatus& current, const StorageLimits& limits);

// Under the engine lock.
void run_storage_guard(const Engine& engine, EngineState& state);

}  // namespace quorvel::engine
