#pragma once
// Toplevels from zwlr_foreign_toplevel_manager_v1 (sway, Hyprland, labwc,
// river, wayfire): every handle's app id, title and activated state, each
// change applied on the handle's "done".
#include <memory>

#include "host/wayland_toplevel_tracker.hpp"

struct zwlr_foreign_toplevel_manager_v1;

namespace quorvel::host {

// Takes the bound manager and listens to it from now on.
std::unique_ptr<ToplevelTracker> track_wlr_toplevels(zwlr_foreign_toplevel_manager_v1* manager);

}  // namespace quorvel::host
