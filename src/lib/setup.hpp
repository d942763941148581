#pragma once
// The setup hook: runs on the main thread once the window exists, and ends
// with a running engine (or the error text that stops the app).
#include <memory>
#include <string>

#include "engine/engine.hpp"
#include "host/desktop_host.hpp"
#include "lib/launch_args.hpp"
#include "runtime/scheduler.hpp"
#include "util/result.hpp"

namespace quorvel::lib {

Result<std::shared_ptr<engine::Engine>, std::string> run_setup(const LaunchArgs& args,
                                                              host::DesktopHost::EventSink events,
                                                              std::shared_ptr<runtime::Scheduler> scheduler);

}  // namespace quorvel::lib
