#pragma once
// Activity on Wayland desktops other than GNOME: the compositor's idle
// notifications with a 1 s time-out (ext_idle_notifier_v1 where offered, else
// KDE's org_kde_kwin_idle, which wlroots desktops offer), followed on the
// thread "quorvel-input-hook". They tell which seconds had input, never keys
// or clicks, so the monitor's counts stay unmeasured. /dev/input is never read.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "activity/activity_monitor.hpp"
#include "util/result.hpp"
#include "wayland/desktop_session.hpp"

namespace quorvel::activity {

inline constexpr const char* kExtIdleNotifier = "ext_idle_notifier_v1";
inline constexpr const char* kKdeIdle = "org_kde_kwin_idle";
inline constexpr std::int64_t kWaylandIdleTimeoutMs = 1000;
inline constexpr std::string_view kNoIdleInterface = "this Wayland desktop offers no idle notification interface";
inline constexpr std::string_view kWaylandConnectionLost = "the Wayland desktop closed its connection";

class WaylandIdleSource {
 public:
  // Connects to `display` (a socket name or an absolute path; empty:
  // WAYLAND_DISPLAY), asks for an idle notification and starts following it.
  // The error, also given to monitor->fail(), says what is missing.
  static Result<std::unique_ptr<WaylandIdleSource>, std::string> start(std::shared_ptr<ActivityMonitor> monitor,
                                                                       const std::string& display);
  ~WaylandIdleSource();  // stop()
  WaylandIdleSource(const WaylandIdleSource&) = delete;
  WaylandIdleSource& operator=(const WaylandIdleSource&) = delete;

  // Ends the thread and waits for it. Idempotent.
  void stop();

  // The interface followed: kExtIdleNotifier or kKdeIdle.
  const std::string& interface_name() const { return interface_; }

  // The notifications seen so far, when the last one came (steady clock),
  // and whether the user is idle now; for tests and the log.
  struct Edges {
    bool idle = false;
    std::uint64_t idled = 0;
    std::uint64_t resumed = 0;
    std::chrono::steady_clock::time_point last{};
  };
  Edges edges() const;

  struct Shared;  // what the thread and the object share (defined with the thread)

 private:
  WaylandIdleSource(std::shared_ptr<Shared> shared, std::thread thread, std::string interface);
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
  std::string interface_;
};

// Start-up on a Wayland session that is not GNOME: claims the monitor's
// start (once per monitor; later calls do nothing) and follows the
// compositor's idle notifications until stop_wayland_activity() or until the
// compositor goes away (the monitor then fails with the reason). Err when no
// notification can be had.
Status<std::string> start_wayland_activity(std::shared_ptr<ActivityMonitor> monitor,
                                           const wayland::DesktopSession& session);
// For the exit handler; nothing when no source runs.
void stop_wayland_activity();

}  // namespace quorvel::activity
