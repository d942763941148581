#include "engine/startup.hpp"

#include "credentials/credential_store.hpp"
#include "db/data_dir.hpp"
#include "db/data_dir_lock.hpp"
#include "db/device_id.hpp"
#include "db/housekeeping.hpp"
#include "db/local_store.hpp"
#include "db/private_paths.hpp"
#include "db/recovery.hpp"
#include "engine/policy/cached_policy.hpp"
#include "engine/sign_in/session_revalidation.hpp"
#include "engine/account/session_storage.hpp"
#include "engine/tick/tick_loop.hpp"
#include "engine/timer/timer.hpp"
#include "util/log.hpp"

namespace quorvel::engine {

Result<std::shared_ptr<Engine>, std::string> start_engine(StartupInputs in) {
  const std::filesystem::path screenshots = in.data_dir / db::kScreenshotsDirName;
  if (auto made = db::create_private_dir(in.data_dir); !made) return Err{made.error().message};
  if (auto made = db::create_private_dir(screenshots); !made) return Err{made.error().message};
  auto dir_lock = db::DataDirLock::acquire(in.data_dir);
  if (!dir_lock) return Err{dir_lock.error().message};

  auto store = db::LocalStore::open(in.data_dir / db::kQueueFileName);
  if (!store) return Err{store.error().message};

  if (auto recovered = db::recover_open_intervals(**store, screenshots); !recovered) return Err{recovered.error().message};
  // Leftover files cost only disk space: no reason to refuse to start.
  if (auto swept = db::remove_stray_screenshot_files(**store, screenshots); !swept) {
    log::warn(log::engine(), "could not look for stray screenshot files: {}", swept.error().message);
  }
  db::housekeeping(**store, screenshots, floor_div(in.host->wall_ms(), 1000));

  auto device_id = db::ensure_device_id(**store);
  if (!device_id) return Err{device_id.error().message};

  // A stored session that cannot be read counts as signed out; the cached
  // policy lets tracking start before the server has been asked.
  std::optional<Session> session = read_stored_session(**store, in.keychain.get());
  PolicyState policy = session ? load_cached_policy(**store, session->user.id) : PolicyState::defaults();

  auto local_store = std::move(store).value();
  auto credentials = std::make_shared<credentials::CredentialStore>(local_store, in.keychain);
  auto engine = Engine::create(EngineDeps{
      .dir_lock = std::make_shared<const db::DataDirLock>(std::move(dir_lock).value()),
      .data_dir = in.data_dir,
      .screenshots_dir = screenshots,
      .device_id = std::move(device_id).value(),
      .host = in.host,
      .monitor = in.monitor,
      .store = local_store,
      .scheduler = in.scheduler,
      .credentials = std::move(credentials),
      .session = std::move(session),
      .policy = std::move(policy),
      .random = std::move(in.random),
      .storage_limits = in.storage_limits,
  });

  start_tick_loop(engine);
  start_account_refresh(engine);
  for (const LoopStarter& start_loop : in.loops) start_loop(engine);
  if (in.before_update_checker) {
    if (auto ok = in.before_update_checker(engine); !ok) {
      in.scheduler->stop();
      return Err{ok.error()};
    }
  }
  if (in.update_checker) in.update_checker(engine);
  return engine;
}

void run_exit_handler(Engine& engine) {
  if (auto stopped = stop_tracking(engine); !stopped) {
    log::error(log::engine(), "could not close the open segment on exit: {}", stopped.error().message);
  }
}

}  // namespace quorvel::engine
