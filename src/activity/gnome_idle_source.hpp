#pragma once
// Activity on GNOME (Wayland): Mutter's IdleMonitor on the session bus says
// how long ago the last input was. Asked once a second, from the thread
// "quorvel-input-hook", it tells which seconds had input; it cannot tell
// keys from clicks, so the monitor's counts stay unmeasured.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "activity/activity_monitor.hpp"
#include "util/result.hpp"

namespace quorvel::activity {

inline constexpr const char* kGnomeIdleMonitorName = "org.gnome.Mutter.IdleMonitor";

class GnomeIdleSource {
 public:
  // Connects to the bus at `bus_address` (empty: the session bus), asks the
  // idle monitor once and, when it answers, starts the polling thread. The
  // error, also given to monitor.fail(), says what is missing.
  static Result<std::unique_ptr<GnomeIdleSource>, std::string> start(std::shared_ptr<ActivityMonitor> monitor,
                                                                     std::string bus_address = {});
  ~GnomeIdleSource();  // stop()
  GnomeIdleSource(const GnomeIdleSource&) = delete;
  GnomeIdleSource& operator=(const GnomeIdleSource&) = delete;

  // Ends the polling thread and waits for it. Idempotent.
  void stop();

 private:
  struct Shared;
  explicit GnomeIdleSource(std::shared_ptr<Shared> shared, std::thread thread);
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

// Start-up on a GNOME Wayland session: claims the monitor's start (once per
// monitor; later calls do nothing) and polls the session bus's idle monitor
// until stop_gnome_activity(). Err when the idle monitor does not answer.
Status<std::string> start_gnome_activity(std::shared_ptr<ActivityMonitor> monitor);
// For the exit handler; nothing when no source runs.
void stop_gnome_activity();

}  // namespace quorvel::activity
