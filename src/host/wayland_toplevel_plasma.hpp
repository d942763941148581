#pragma once
// Windows from org_kde_plasma_window_management (KWin): the active one's
// app id, title and process.
#include <sys/types.h>

#include <memory>
#include <string>

#include "host/wayland_toplevel_tracker.hpp"

struct org_kde_plasma_window_management;

namespace quorvel::host {

// Takes the bound manager and listens to it from now on; a window of
// `own_pid` is ours. `x_display` is XWayland's, where an X11 window's class
// is read back; empty without one.
std::unique_ptr<ToplevelTracker> track_plasma_windows(org_kde_plasma_window_management* manager, pid_t own_pid,
                                                      std::string x_display);

}  // namespace quorvel::host
