#include "host/wayland_foreground.hpp"

#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>

#include "host/wayland_toplevel_plasma.hpp"
#include "host/wayland_toplevel_wlr.hpp"
#include "util/log.hpp"
#include "wayland/display_events.hpp"
#include "wayland/protocols/plasma-window-management-client-protocol.h"
#include "wayland/protocols/wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace quorvel::host {
namespace {

constexpr std::string_view kWlr = "zwlr_foreign_toplevel_manager_v1";
constexpr std::string_view kPlasma = "org_kde_plasma_window_management";
// The newest versions whose events the trackers handle.
constexpr std::uint32_t kWlrVersion = 3;
constexpr std::uint32_t kPlasmaVersion = 16;
constexpr int kRetryMs = 100;
// A compositor that hangs must not hold up start-up.
constexpr std::chrono::milliseconds kAnswerLimit{3000};

struct Global {
  std::uint32_t name = 0, version = 0;
  bool offered() const { return name != 0; }
};

struct Globals {
  Global wlr, plasma;
};

void on_global(void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t version) {
  auto* globals = static_cast<Globals*>(data);
  if (interface == kWlr) globals->wlr = {name, version};
  if (interface == kPlasma) globals->plasma = {name, version};
}
void on_global_remove(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener kRegistryListener{on_global, on_global_remove};

std::string system_error(int error) { return error != 0 ? std::strerror(error) : "the connection failed"; }

}  // namespace

struct WaylandForeground::Connection {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  Globals globals;
  std::unique_ptr<ToplevelTracker> tracker;
  int wake = -1;

  ~Connection() {
    tracker.reset();
    if (registry != nullptr) wl_registry_destroy(registry);
    if (display != nullptr) wl_display_disconnect(display);
    if (wake >= 0) ::close(wake);
  }

  std::string failure() const { return system_error(wl_display_get_error(display)); }
  std::string no_answer() const {
    const int error = wl_display_get_error(display);
    if (error != 0) return "the Wayland compositor did not answer: " + system_error(error);
    return "the Wayland compositor did not answer within " + std::to_string(kAnswerLimit.count()) + " ms";
  }
};

Result<std::unique_ptr<WaylandForeground>, std::string> WaylandForeground::connect(
    const wayland::DesktopSession& session) {
  if (session.wayland_display.empty()) return Err(std::string("the session names no Wayland display"));
  auto c = std::make_unique<Connection>();
  c->display = wl_display_connect(session.wayland_display.c_str());
  if (c->display == nullptr) {
    return Err("cannot connect to the Wayland display " + session.wayland_display + ": " + system_error(errno));
  }
  c->registry = wl_display_get_registry(c->display);
  wl_registry_add_listener(c->registry, &kRegistryListener, &c->globals);
  if (!wayland::roundtrip_within(c->display, kAnswerLimit)) return Err(c->no_answer());

  std::string_view interface;
  if (c->globals.wlr.offered()) {
    const Global g = c->globals.wlr;
    auto* manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
        c->registry, g.name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(g.version, kWlrVersion)));
    c->tracker = track_wlr_toplevels(manager);
    interface = kWlr;
  } else if (c->globals.plasma.offered()) {
    const Global g = c->globals.plasma;
    auto* manager = static_cast<org_kde_plasma_window_management*>(wl_registry_bind(
        c->registry, g.name, &org_kde_plasma_window_management_interface, std::min(g.version, kPlasmaVersion)));
    c->tracker = track_plasma_windows(manager, ::getpid(), session.x_display);
    interface = kPlasma;
  } else {
    return Err(std::string("the Wayland compositor offers neither zwlr_foreign_toplevel_manager_v1 nor "
                           "org_kde_plasma_window_management"));
  }
  // The first answers list the windows; the second carry their state (KWin
  // creates each window object only when asked).
  for (int i = 0; i < 2; ++i) {
    if (!wayland::roundtrip_within(c->display, kAnswerLimit)) return Err(c->no_answer());
  }
  c->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (c->wake < 0) return Err("cannot make an event descriptor: " + system_error(errno));
  return std::unique_ptr<WaylandForeground>(new WaylandForeground(std::move(c), interface));
}

WaylandForeground::WaylandForeground(std::unique_ptr<Connection> connection, std::string_view interface_name)
    : connection_(std::move(connection)), interface_(interface_name) {
  publish();
  thread_ = std::thread([this] { run(); });
}

WaylandForeground::~WaylandForeground() {
  const std::uint64_t one = 1;
  if (::write(connection_->wake, &one, sizeof one) < 0) {
    log::error(log::host(), "cannot wake the Wayland window thread: {}", std::strerror(errno));
  }
  thread_.join();
}

engine::ForegroundWindow WaylandForeground::current() const {
  std::lock_guard lock(mutex_);
  return front_;
}

void WaylandForeground::publish() {
  engine::ForegroundWindow front = connection_->tracker->front();
  std::lock_guard lock(mutex_);
  front_ = std::move(front);
}

void WaylandForeground::run() {
  bool stopped = false;
  std::string why;
  try {
    stopped = follow_events();
    if (!stopped) {
      why = connection_->tracker->finished() ? std::string("it stopped sending window events")
                                              : connection_->failure();
    }
  } catch (const std::exception& e) {
    why = e.what();
  }
  if (stopped) return;
  {
    std::lock_guard lock(mutex_);
    front_ = {};
  }
  log::warn(log::host(), "the Wayland compositor went away ({}): the window in front is unknown from now on", why);
}

// Follows the compositor until woken (true) or until it has gone (false).
bool WaylandForeground::follow_events() {
  wl_display* d = connection_->display;
  for (;;) {
    publish();
    // A tracker still waiting on a second source asks again in a moment.
    const int timeout_ms = connection_->tracker->wants_retry() ? kRetryMs : -1;
    switch (wayland::wait_and_dispatch(d, connection_->wake, timeout_ms)) {
      case wayland::DisplayWait::Woken:
        return true;
      case wayland::DisplayWait::Lost:
        return false;
      case wayland::DisplayWait::Dispatched:
      case wayland::DisplayWait::TimedOut:
        break;
    }
    if (connection_->tracker->finished()) return false;
  }
}

}  // namespace quorvel::host
