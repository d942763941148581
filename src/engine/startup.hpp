#pragma once
// The start-up sequence shared by the app and the simulator: from the data
// directory to a running engine with its background loops.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "activity/activity_monitor.hpp"
#include "credentials/secret_backend.hpp"
#include "engine/engine.hpp"
#include "engine/host.hpp"
#include "runtime/scheduler.hpp"
#include "util/result.hpp"

namespace quorvel::engine {

// Starts one background loop that lives above the engine (the heartbeat, the
// upload loop), with its own share of the engine.
using LoopStarter = std::function<void(const std::shared_ptr<Engine>&)>;

struct StartupInputs {
  std::filesystem::path data_dir;
  std::shared_ptr<Host> host;
  std::shared_ptr<activity::ActivityMonitor> monitor;
  std::shared_ptr<runtime::Scheduler> scheduler;
  // The desktop's secret store; none where the desktop has no secret service.
  std::shared_ptr<credentials::SecretBackend> keychain = nullptr;
  // Started in this order after the account refresh: the heartbeat, then the
  // upload loop. Tests of the engine alone leave them out.
  std::vector<LoopStarter> loops = {};
  // Runs after the upload loop has started and before the update checker:
  // the app builds its tray and hides the window here. An error text fails
  // start-up.
  std::function<Status<std::string>(const std::shared_ptr<Engine>&)> before_update_checker = nullptr;
  // The update checker, last before the engine is published; tests of the
  // engine alone leave it out.
  LoopStarter update_checker = nullptr;
  // The simulator replays a run from a seed; the app draws from the kernel.
  std::shared_ptr<util::RandomSource> random = util::system_random();
  StorageLimits storage_limits = {};
};

// Creates the data and screenshot directories, opens, migrates and repairs the
// store, does the housekeeping, reads the device id, the stored session and
// policy, creates the engine and starts its loops. On failure the error text
// (file-system or database) says why; nothing is left running.
Result<std::shared_ptr<Engine>, std::string> start_engine(StartupInputs inputs);

// The final exit: closes an open interval so it stays queued for upload.
void run_exit_handler(Engine& engine);

}  // namespace quorvel::engine
