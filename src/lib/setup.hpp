#pragma once
// The setup hook: runs on the main thread once the window exists, and ends
// with a running engine (or the error text that stops the app).
#include <functional>
#include <memory>
#include <string>

#include "engine/engine.hpp"
#include "host/desktop_host.hpp"
#include "lib/launch_args.hpp"
#include "runtime/scheduler.hpp"
#include "util/result.hpp"

namespace quorvel::lib {

// Builds the tray and starts its refresher, once the loops run; an error text
// fails start-up.
using TrayBuilder = std::function<Status<std::string>(const std::shared_ptr<engine::Engine>&)>;

Result<std::shared_ptr<engine::Engine>, std::string> run_setup(const LaunchArgs& args,
                                                              host::DesktopHost::EventSink events,
                                                              std::shared_ptr<runtime::Scheduler> scheduler,
                                                              TrayBuilder build_tray);

}  // namespace quorvel::lib
