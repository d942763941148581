#pragma once
// The window in front on a Wayland desktop, from the compositor's
// foreign-toplevel protocol: wlroots' zwlr_foreign_toplevel_manager_v1 or
// KWin's org_kde_plasma_window_management. A thread of its own follows the
// events, so reading the window in front costs a lock and a copy.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "engine/host.hpp"
#include "util/result.hpp"
#include "wayland/desktop_session.hpp"

namespace quorvel::host {

class WaylandForeground {
 public:
  // Connects to the session's compositor and keeps the activated toplevel's
  // app id and title current from the protocol's events on its own thread;
  // an error text when the compositor offers neither interface or cannot be
  // reached.
  static Result<std::unique_ptr<WaylandForeground>, std::string> connect(const wayland::DesktopSession& session);
  ~WaylandForeground();  // stops the thread and disconnects
  WaylandForeground(const WaylandForeground&) = delete;
  WaylandForeground& operator=(const WaylandForeground&) = delete;

  // The window in front now. Neither field when nothing is activated or the
  // compositor has gone.
  engine::ForegroundWindow current() const;
  // "zwlr_foreign_toplevel_manager_v1" or "org_kde_plasma_window_management".
  std::string_view interface_name() const { return interface_; }

  struct Connection;  // the display and the tracker; only the thread touches them

 private:
  WaylandForeground(std::unique_ptr<Connection> connection, std::string_view interface_name);
  void run();
  // false when the compositor has gone.
  bool follow_events();
  void publish();

  std::unique_ptr<Connection> connection_;
  std::string_view interface_;
  mutable std::mutex mutex_;
  engine::ForegroundWindow front_;
  std::thread thread_;
};

}  // namespace quorvel::host
