#include "engine/screenshots/storage_guard.hpp"

#include "db/local_store.hpp"
#include "db/screenshot_files.hpp"
#include "db/screenshot_queue.hpp"
#include "util/log.hpp"

namespace quorvel::engine {
namespace {

constexpr const char* kQueueFull = "QUEUE_FULL";
constexpr const char* kDiskLow = "DISK_LOW";

std::uint64_t queued_bytes(const Engine& engine) {
  auto q = engine.store().with_lock([](db::Connection& conn) { return db::queued_screenshot_bytes(conn); });
  return q ? *q : 0;
}

void trim_queue(const Engine& engine, std::uint64_t cap) {
  auto trimmed =
      engine.store().with_lock([&](db::Connection& conn) { return db::trim_unsent_screenshots(conn, cap); });
  if (!trimmed) {
    log::error(log::engine(), "could not trim the screenshot queue: {}", trimmed.error().message);
    return;
  }
  db::remove_screenshot_files(engine.screenshots_dir(), trimmed->files);
  log::warn(log::engine(), "screenshot queue over {} bytes: dropped {} oldest unsent screenshot(s)", cap,
            trimmed->dropped);
}

}  // namespace

StorageStatus decide_storage_status(std::uint64_t queued, std::optional<std::uint64_t> free_disk,
                                    const StorageStatus& current, const StorageLimits& limits) {
  StorageStatus s;
  s.queued_bytes = queued;
  const bool still_full = current.reason == kQueueFull && queued >= limits.stay_paused_at();
  if (free_disk && *free_disk < limits.low_disk) {
    s.capturing_paused = true;
    s.reason = kDiskLow;
    s.message =
        "Screenshots are paused because your disk is almost full (less than 200 MB free). Time is still tracked.";
  } else if (queued >= limits.pause_at() || still_full) {
    s.capturing_paused = true;
    s.reason = kQueueFull;
    s.message = "Screenshots are paused: " + std::to_string(queued / 1'048'576) +
                " MB are waiting to upload. Time is still tracked. Connect to the internet so they can upload.";
  }
  return s;
}

void run_storage_guard(const Engine& engine, EngineState& state) {
  const StorageLimits& limits = engine.storage_limits();
  std::uint64_t queued = queued_bytes(engine);
  if (queued > limits.queue_cap) {
    trim_queue(engine, limits.queue_cap);
    queued = queued_bytes(engine);
  }
  const auto free_disk = engine.host().free_disk_bytes(engine.data_dir());
  state.storage = decide_storage_status(queued, free_disk, state.storage, limits);
}

}  // namespace quorvel::engine
