#include "host/activity_source.hpp"

#include "activity/gnome_idle_source.hpp"
#include "activity/wayland_idle_source.hpp"
#include "activity/x11_input_hook.hpp"
#include "util/log.hpp"

namespace quorvel::host {

void start_activity_source(const wayland::DesktopSession& session,
                           const std::shared_ptr<activity::ActivityMonitor>& monitor) {
  Status<std::string> started = ok_unit;
  if (!session.is_wayland()) {
    started = activity::start_input_hook(monitor);
  } else if (session.desktop_is("GNOME")) {
    started = activity::start_gnome_activity(monitor);
  } else {
    started = activity::start_wayland_activity(monitor, session);
  }
  if (!started) {
    // The reason is in the monitor too, for the snapshot.
    log::error(log::shell(), "input activity is not measured: {}", started.error());
  }
}

}  // namespace quorvel::host
