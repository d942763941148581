#pragma once
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "activity/activity_monitor.hpp"
#include "engine/engine_state.hpp"
#include "engine/host.hpp"
#include "runtime/fair_mutex.hpp"
#include "runtime/one_at_a_time.hpp"
#include "runtime/scheduler.hpp"
#include "runtime/wake_signal.hpp"
#include "util/random.hpp"
#include "util/slot_math.hpp"
#include "util/version.hpp"

namespace quorvel::db {
class LocalStore;
class DataDirLock;
}
namespace quorvel::credentials {
class CredentialStore;
}

namespace quorvel::engine {

inline constexpr const char* kPlatform = "linux";

// How much unsent screenshot data the queue may hold, and how little free
// disk pauses capturing.
struct StorageLimits {
  std::uint64_t queue_cap = 2'147'483'648;  // 2 GiB
  std::uint64_t low_disk = 209'715'200;     // 200 MiB
  std::uint64_t pause_at() const { return queue_cap / 100 * 95; }
  std::uint64_t stay_paused_at() const { return queue_cap / 100 * 90; }
};

struct EngineDeps {
  // Held for the engine's life, so no other process opens its queue meanwhile.
  std::shared_ptr<const db::DataDirLock> dir_lock;
  std::filesystem::path data_dir;
  std::filesystem::path screenshots_dir;
  std::string device_id;
  std::shared_ptr<Host> host;
  std::shared_ptr<activity::ActivityMonitor> monitor;
  std::shared_ptr<db::LocalStore> store;
  std::shared_ptr<runtime::Scheduler> scheduler;
  std::shared_ptr<credentials::CredentialStore> credentials;
  std::optional<Session> session;
  PolicyState policy;
  std::shared_ptr<util::RandomSource> random = util::system_random();
  StorageLimits storage_limits;
};

// The one shared object through which every task, command and the tray reach
// the tracking state.
class Engine : public std::enable_shared_from_this<Engine> {
 public:
  // Holds the engine lock for its lifetime and gives access to the state.
  class Locked {
   public:
    EngineState& operator*() { return *state_; }
    EngineState* operator->() { return state_; }
    void unlock() { lock_.unlock(); }

   private:
    friend class Engine;
    Locked(runtime::FairMutex& m, EngineState& s) : lock_(m), state_(&s) {}
    std::unique_lock<runtime::FairMutex> lock_;
    EngineState* state_;
  };

  static std::shared_ptr<Engine> create(EngineDeps deps);

  Locked lock() { return Locked(mutex_, state_); }

  // The full snapshot of a locked state. Never fails.
  Json snapshot(EngineState& state) const;
  // Only its account and timer members and `onBreak`, made the same way: what
  // the tray reads every second, without the page's sections, the thumbnail
  // or a look at the autostart entry.
  Json status_snapshot(const EngineState& state) const;
  // Recomputes the figures that come from the store.
  void refresh_figures(EngineState& state) const;

  // Serialises and hands an event to the host; a payload that cannot be
  // serialised is logged and dropped.
  void emit(const std::string& event, const Json& payload) const;
  // The same with the payload already serialised.
  void emit_text(const std::string& event, const std::string& payload_json) const;

  void nudge_upload() const { upload_nudge_->notify(); }
  void nudge_heartbeat() const { heartbeat_nudge_->notify(); }
  void nudge_update() const { update_nudge_->notify(); }
  const std::shared_ptr<runtime::WakeSignal>& upload_nudge() const { return upload_nudge_; }
  const std::shared_ptr<runtime::WakeSignal>& heartbeat_nudge() const { return heartbeat_nudge_; }
  const std::shared_ptr<runtime::WakeSignal>& update_nudge() const { return update_nudge_; }

  Host& host() const { return *host_; }
  activity::ActivityMonitor& monitor() const { return *monitor_; }
  db::LocalStore& store() const { return *store_; }
  const std::shared_ptr<db::LocalStore>& store_handle() const { return store_; }
  runtime::Scheduler& scheduler() const { return *scheduler_; }
  credentials::CredentialStore& credentials() const { return *credentials_; }
  // Serialises token renewals across every client of the engine.
  std::mutex& refresh_mutex() const { return refresh_mutex_; }
  // Serialises writes of the stored session (sign-in, sign-out, renewals), so
  // a slow writer never puts back a session that another has replaced. Taken
  // before the engine lock, never while holding it.
  std::mutex& session_write_mutex() const { return session_write_mutex_; }
  // Upload passes, one at a time: two would send the same rows side by side.
  runtime::OneAtATime& upload_passes() const { return upload_passes_; }
  const std::string& device_id() const { return device_id_; }
  const std::filesystem::path& data_dir() const { return data_dir_; }
  const std::filesystem::path& screenshots_dir() const { return screenshots_dir_; }
  // Draws under the engine lock only: a seeded source is not thread-safe.
  util::RandomSource& random() const { return *random_; }
  const StorageLimits& storage_limits() const { return storage_limits_; }

  // Wall-clock seconds and monotonic milliseconds when the engine was made:
  // the reference of the first tick.
  std::int64_t created_wall_s() const { return created_wall_s_; }
  std::int64_t created_monotonic_ms() const { return created_monotonic_ms_; }

 private:
  explicit Engine(EngineDeps deps);

  // First, so it goes last: after the store has closed.
  std::shared_ptr<const db::DataDirLock> dir_lock_;
  std::filesystem::path data_dir_;
  std::filesystem::path screenshots_dir_;
  std::string device_id_;
  std::shared_ptr<Host> host_;
  std::shared_ptr<activity::ActivityMonitor> monitor_;
  std::shared_ptr<db::LocalStore> store_;
  std::shared_ptr<runtime::Scheduler> scheduler_;
  std::shared_ptr<credentials::CredentialStore> credentials_;
  std::shared_ptr<util::RandomSource> random_;
  StorageLimits storage_limits_;
  mutable std::mutex refresh_mutex_;
  mutable std::mutex session_write_mutex_;
  mutable runtime::OneAtATime upload_passes_;
  std::shared_ptr<runtime::WakeSignal> upload_nudge_ = std::make_shared<runtime::WakeSignal>();
  std::shared_ptr<runtime::WakeSignal> heartbeat_nudge_ = std::make_shared<runtime::WakeSignal>();
  std::shared_ptr<runtime::WakeSignal> update_nudge_ = std::make_shared<runtime::WakeSignal>();
  std::int64_t created_wall_s_ = 0;
  std::int64_t created_monotonic_ms_ = 0;

  runtime::FairMutex mutex_;
  EngineState state_;
};

using util::floor_div;

}  // namespace quorvel::engine
