#pragma once
// What counts input on this desktop, chosen once at start-up from the session:
// X RECORD on X11, the compositor's idle notifications on Wayland, Mutter's
// IdleMonitor on GNOME. A source that cannot start leaves the monitor failed
// with its reason, so no activity is claimed and no idle question is asked.
#include <memory>

#include "activity/activity_monitor.hpp"
#include "wayland/desktop_session.hpp"

namespace quorvel::host {

void start_activity_source(const wayland::DesktopSession& session,
                           const std::shared_ptr<activity::ActivityMonitor>& monitor);

}  // namespace quorvel::host
