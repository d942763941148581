#pragma once
// The simulator's session: the agent's core on a simulated desktop and
// virtual time, driven one JSON request at a time.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "commands/command_registry.hpp"
#include "engine/engine.hpp"
#include "host/simulated_host.hpp"
#include "runtime/virtual_clock.hpp"
#include "runtime/virtual_scheduler.hpp"
#include "util/json.hpp"

namespace quorvel::sim {

enum class EventFilter { All, NoTick, None };

class SimDriver {
 public:
  // Lines to print (events as they happen, then the reply) go to `out`.
  SimDriver(std::filesystem::path data_dir, std::int64_t wall_ms, EventFilter filter,
            std::function<void(const std::string& line)> out);
  ~SimDriver();

  // Screenshot moments drawn from this seed, so a run can be replayed; call
  // before start(). Without it they come from the kernel, as in the app.
  void set_seed(std::uint64_t seed) { random_ = std::make_shared<util::SeededRandom>(seed); }
  // Updates are checked against this minisign key (its base64 line) instead
  // of the build's; call before start().
  void set_update_public_key(std::string key) { update_public_key_ = std::move(key); }
  // Runs start-up; the error text when it fails.
  std::optional<std::string> start();
  // One request line; prints its reply (and any events it caused).
  void handle_line(const std::string& line);
  // Ends the agent: `clean` runs the exit handler first, as a quit does;
  // otherwise it ends as a killed process would.
  void shut_down(bool clean);

 private:
  Json handle_sim(const Json& request);
  Json reply_ok(const Json& id, Json value) const;
  Json reply_error(const Json& id, Json error) const;
  void on_event(const host::EmittedEvent& e);

  std::filesystem::path data_dir_;
  EventFilter filter_;
  std::function<void(const std::string&)> out_;
  std::shared_ptr<runtime::VirtualClock> clock_;
  std::shared_ptr<host::SimulatedHost> host_;
  std::shared_ptr<runtime::VirtualScheduler> scheduler_;
  std::shared_ptr<activity::ActivityMonitor> monitor_;
  std::shared_ptr<engine::Engine> engine_;
  std::shared_ptr<util::RandomSource> random_ = util::system_random();
  commands::CommandRegistry registry_ = commands::make_command_registry();
  // Set by the update checker's restart, acted on after the current request.
  bool restart_pending_ = false;
  std::optional<std::string> update_public_key_;
};

}  // namespace quorvel::sim
