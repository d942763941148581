#include "update/update_task.hpp"

#include <optional>
#include <utility>

#include "update/release_description.hpp"
#include "util/log.hpp"

namespace quorvel::update {
namespace {

constexpr runtime::Millis kPeriodMs = 60'000;
constexpr runtime::Millis kCheckEveryMs = 21'600'000;  // six hours

// What the task keeps between passes; only its own job touches it.
struct TaskState {
  std::optional<runtime::Millis> last_check;
  std::optional<UpdateRelease> held;
};

// An update never interrupts a running session.
bool timer_busy(const engine::EngineState& s) { return s.tracking.has_value() || s.breaks.on_break.has_value(); }

void check_step(engine::Engine& engine, UpdateFacility& facility, TaskState& task, runtime::Millis now) {
  bool requested = false;
  std::string endpoint;
  {
    auto s = engine.lock();
    requested = std::exchange(s->update.check_requested, false);
    const bool due = !task.last_check || now - *task.last_check >= kCheckEveryMs || requested;
    // Signed out, the last check's time stays: the first pass after a sign-in checks.
    if (!due || !s->session) return;
    endpoint = update_endpoint(s->session->api_base);
  }
  task.last_check = now;
  auto found = facility.check(endpoint);
  if (!found) {
    log::info(log::shell(), "update check failed: {}", found.error());
    if (requested) {
      auto s = engine.lock();
      s->update.installing = false;
      s->update.error = found.error();
    }
    return;
  }
  task.held = std::move(found).value();
  auto s = engine.lock();
  s->update.available = task.held ? std::optional<std::string>(task.held->version) : std::nullopt;
  s->update.deferred = s->update.available.has_value() && timer_busy(*s);
}

void install_step(engine::Engine& engine, UpdateFacility& facility, TaskState& task) {
  if (!task.held) return;
  {
    auto s = engine.lock();
    engine::UpdateStatus& u = s->update;
    if (u.installing || !u.available || timer_busy(*s)) return;
    u.deferred = false;
    u.installing = true;
    u.error.reset();
  }
  log::info(log::shell(), "installing Quorvel {}", task.held->version);
  // A timer started during the download wins: the update waits for its stop.
  // Past this gate no timer starts until the restart.
  const ReplaceGate may_replace = [&engine] {
    auto s = engine.lock();
    if (timer_busy(*s)) {
      s->update.installing = false;
      s->update.deferred = true;
      return false;
    }
    s->update.restarting = true;
    return true;
  };
  auto installed = facility.download_and_install(*task.held, may_replace);
  if (!installed) {
    task.held.reset();
    auto s = engine.lock();
    s->update.installing = false;
    s->update.restarting = false;
    s->update.error = std::move(installed).error();
    return;
  }
  if (*installed == InstallOutcome::postponed) {
    log::info(log::shell(), "the timer started during the download: the update waits until it stops");
    return;
  }
  task.held.reset();
  facility.restart();
}

}  // namespace

runtime::JobId start_update_checker(const std::shared_ptr<engine::Engine>& engine,
                                    std::shared_ptr<UpdateFacility> facility) {
  std::weak_ptr<engine::Engine> weak = engine;
  auto task = std::make_shared<TaskState>();
  runtime::Job job;
  job.name = "update checker";
  job.first_delay = 0;
  job.wake = engine->update_nudge();
  job.wake_delay = 0;
  job.run = [weak, facility = std::move(facility), task](runtime::Millis now) -> std::optional<runtime::Millis> {
    auto e = weak.lock();
    if (!e) return std::nullopt;
    check_step(*e, *facility, *task, now);
    install_step(*e, *facility, *task);
    return kPeriodMs;
  };
  return engine->scheduler().add(std::move(job));
}

engine::LoopStarter update_checker(std::shared_ptr<UpdateFacility> facility) {
  return [facility = std::move(facility)](const std::shared_ptr<engine::Engine>& e) {
    start_update_checker(e, facility);
  };
}

}  // namespace quorvel::update
