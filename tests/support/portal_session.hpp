#pragma once
// A private session bus for one test, with or without the real
// xdg-desktop-portal behind it. With the portal, its wlr and gtk backends
// (the gtk one is the Access backend the Screenshot portal needs) are the
// only ones it may load, PipeWire runs (portal-wlr exits without it), and
// the compositor's WAYLAND_DISPLAY and XDG_CURRENT_DESKTOP reach the
// activation environment before anything is activated. Everything runs as
// this process's user; ended when the object goes.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "util/result.hpp"

namespace quorvel::test {

struct DesktopPortalOptions {
  bool portal = true;            // false: a bare bus on which nothing can be activated
  std::string wayland_display;   // the compositor's socket (an absolute path)
  std::string current_desktop;   // XDG_CURRENT_DESKTOP for the portals, e.g. "sway"
  std::vector<std::string> backends = {"wlr", "gtk"};
};

class DesktopPortalSession {
 public:
  // Running, and with `portal` the Screenshot portal answering; else why not
  // (the bus's and the portals' log lines follow).
  static Result<std::unique_ptr<DesktopPortalSession>, std::string> start(DesktopPortalOptions options);
  ~DesktopPortalSession();
  DesktopPortalSession(const DesktopPortalSession&) = delete;
  DesktopPortalSession& operator=(const DesktopPortalSession&) = delete;

  // For DBUS_SESSION_BUS_ADDRESS.
  const std::string& bus_address() const { return address_; }
  // What the bus, the portals and PipeWire have written to standard error.
  std::string log() const;

 private:
  DesktopPortalSession() = default;
  Status<std::string> launch(const DesktopPortalOptions& options);
  Status<std::string> wait_for_screenshot_portal(std::chrono::milliseconds timeout);
  void end_activated_services();

  std::string dir_;
  std::string address_;
  std::unique_ptr<ChildProcess> bus_;
  std::unique_ptr<ChildProcess> pipewire_;
};

}  // namespace quorvel::test
