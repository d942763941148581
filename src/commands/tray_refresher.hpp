#pragma once
// Keeps the tray's texts in step with the engine, once a second, and touches
// the tray only when the status line changed.
#include <functional>
#include <memory>

#include "commands/tray_menu.hpp"
#include "engine/engine.hpp"
#include "runtime/scheduler.hpp"

namespace quorvel::commands {

// Applies a menu to the tray; returns once it is shown. Called from the
// refresher's thread.
using TrayPush = std::function<void(const TrayMenu&)>;

// The first pass runs at once; the job ends when the engine is gone.
runtime::JobId start_tray_refresher(const std::shared_ptr<engine::Engine>& engine, TrayPush push);

}  // namespace quorvel::commands
