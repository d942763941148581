#include "commands/tray_refresher.hpp"

#include <string>

namespace quorvel::commands {
namespace {

constexpr runtime::Millis kPeriodMs = 1000;

}  // namespace

runtime::JobId start_tray_refresher(const std::shared_ptr<engine::Engine>& engine, TrayPush push) {
  std::weak_ptr<engine::Engine> weak = engine;
  // The text last pushed; only this job's runs touch it, one at a time.
  auto last_status = std::make_shared<std::string>();
  runtime::Job job;
  job.name = "tray-refresher";
  job.first_delay = 0;
  job.run = [weak, push = std::move(push), last_status](runtime::Millis) -> std::optional<runtime::Millis> {
    auto e = weak.lock();
    if (!e) return std::nullopt;
    Json snapshot;
    {
      auto s = e->lock();
      snapshot = e->status_snapshot(*s);
    }
    TrayMenu menu = tray_menu(snapshot);
    if (menu.status != *last_status) {
      push(menu);
      *last_status = std::move(menu.status);
    }
    return kPeriodMs;
  };
  return engine->scheduler().add(std::move(job));
}

}  // namespace quorvel::commands
