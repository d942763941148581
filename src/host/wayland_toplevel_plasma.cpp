#include "host/wayland_toplevel_plasma.hpp"

#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/wayland_toplevel_names.hpp"
#include "host/wayland_toplevel_xwayland.hpp"
#include "wayland/protocols/plasma-window-management-client-protocol.h"

namespace quorvel::host {
namespace {

class PlasmaWindows;

struct Window {
  PlasmaWindows* owner = nullptr;
  org_kde_plasma_window* proxy = nullptr;
  std::optional<std::string> app_id, resource_name, title;
  std::uint32_t pid = 0;
  bool active = false;
  std::uint64_t activated_at = 0;
  // An XWayland window's application as the X11 path names it, once read.
  std::optional<std::string> x11_app;
  std::chrono::steady_clock::time_point activated_when, x11_tried;
};

// XWayland's active window may follow KWin's event a moment later; asked
// again at most this often, for this long after the activation.
constexpr auto kX11Interval = std::chrono::milliseconds(100);
constexpr auto kX11Patience = std::chrono::seconds(3);

bool may_ask_x11(const Window& w, std::chrono::steady_clock::time_point now) {
  return w.resource_name && !w.x11_app && now - w.activated_when < kX11Patience;
}

std::optional<std::string> text(const char* s) {
  return s != nullptr && *s != '\0' ? std::optional<std::string>(s) : std::nullopt;
}

void release(org_kde_plasma_window* proxy) {
  // The destroy request exists from version 4 on; before, the proxy alone goes.
  if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(proxy)) >= ORG_KDE_PLASMA_WINDOW_DESTROY_SINCE_VERSION) {
    org_kde_plasma_window_destroy(proxy);
  } else {
    wl_proxy_destroy(reinterpret_cast<wl_proxy*>(proxy));
  }
}

class PlasmaWindows final : public ToplevelTracker {
 public:
  PlasmaWindows(org_kde_plasma_window_management* manager, pid_t own_pid, std::string x_display)
      : manager_(manager), own_pid_(static_cast<std::uint32_t>(own_pid)), x_display_(std::move(x_display)) {
    org_kde_plasma_window_management_add_listener(manager_, &kManagerListener, this);
  }
  ~PlasmaWindows() override {
    for (auto& w : windows_) release(w->proxy);
    org_kde_plasma_window_management_destroy(manager_);
  }

  engine::ForegroundWindow front() const override {
    Window* best = active();
    if (best == nullptr) return {};
    // KWin names a window by its desktop file or, for XWayland, by its
    // class; the resource name stands in when it gives neither.
    const std::optional<std::string>& app = best->app_id ? best->app_id : best->resource_name;
    const bool own = (best->pid != 0 && best->pid == own_pid_) || app == kOwnAppId;
    engine::ForegroundWindow front = toplevel_names(app, best->title, own);
    const auto now = std::chrono::steady_clock::now();
    if (!own && !x_display_.empty() && may_ask_x11(*best, now) && now - best->x11_tried >= kX11Interval) {
      best->x11_tried = now;
      if (auto x = xwayland_window(x_display_, own_pid_, front.app, front.title)) best->x11_app = x->app;
    }
    if (!own && best->x11_app) front.app = best->x11_app;
    return front;
  }

  // KWin's window management has no "finished": the connection's end says it.
  bool finished() const override { return false; }

  bool wants_retry() const override {
    const Window* w = active();
    return w != nullptr && !x_display_.empty() && may_ask_x11(*w, std::chrono::steady_clock::now());
  }

 private:
  static Window* of(void* data) { return static_cast<Window*>(data); }

  Window* active() const {
    Window* best = nullptr;
    for (const auto& w : windows_) {
      if (w->active && (best == nullptr || w->activated_at > best->activated_at)) best = w.get();
    }
    return best;
  }

  void add(org_kde_plasma_window* proxy) {
    auto window = std::make_unique<Window>();
    window->owner = this;
    window->proxy = proxy;
    org_kde_plasma_window_add_listener(proxy, &kWindowListener, window.get());
    windows_.push_back(std::move(window));
  }

  static void on_show_desktop(void*, org_kde_plasma_window_management*, uint32_t) {}
  static void on_window(void* data, org_kde_plasma_window_management* manager, uint32_t id) {
    // From version 13 on the same window comes again with its uuid.
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(manager)) >=
        ORG_KDE_PLASMA_WINDOW_MANAGEMENT_WINDOW_WITH_UUID_SINCE_VERSION)
      return;
    static_cast<PlasmaWindows*>(data)->add(org_kde_plasma_window_management_get_window(manager, id));
  }
  static void on_stacking(void*, org_kde_plasma_window_management*, wl_array*) {}
  static void on_stacking_uuids(void*, org_kde_plasma_window_management*, const char*) {}
  static void on_window_with_uuid(void* data, org_kde_plasma_window_management* manager, uint32_t,
                                  const char* uuid) {
    static_cast<PlasmaWindows*>(data)->add(org_kde_plasma_window_management_get_window_by_uuid(manager, uuid));
  }

  static void on_title(void* data, org_kde_plasma_window*, const char* title) { of(data)->title = text(title); }
  static void on_app_id(void* data, org_kde_plasma_window*, const char* app_id) { of(data)->app_id = text(app_id); }
  static void on_state(void* data, org_kde_plasma_window*, uint32_t flags) {
    Window* w = of(data);
    const bool active = (flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE) != 0;
    if (active && !w->active) {
      w->activated_at = ++w->owner->activations_;
      w->activated_when = std::chrono::steady_clock::now();
    }
    w->active = active;
  }
  static void on_desktop(void*, org_kde_plasma_window*, int32_t) {}
  static void on_text(void*, org_kde_plasma_window*, const char*) {}
  static void on_unmapped(void* data, org_kde_plasma_window* proxy) {
    Window* w = of(data);
    release(proxy);
    std::erase_if(w->owner->windows_, [w](const std::unique_ptr<Window>& x) { return x.get() == w; });
  }
  static void on_nothing(void*, org_kde_plasma_window*) {}
  static void on_parent(void*, org_kde_plasma_window*, org_kde_plasma_window*) {}
  static void on_geometry(void*, org_kde_plasma_window*, int32_t, int32_t, uint32_t, uint32_t) {}
  static void on_pid(void* data, org_kde_plasma_window*, uint32_t pid) { of(data)->pid = pid; }
  static void on_menu(void*, org_kde_plasma_window*, const char*, const char*) {}
  static void on_resource_name(void* data, org_kde_plasma_window*, const char* name) {
    of(data)->resource_name = text(name);
  }

  static constexpr org_kde_plasma_window_management_listener kManagerListener{
      on_show_desktop, on_window, on_stacking, on_stacking_uuids, on_window_with_uuid};
  static constexpr org_kde_plasma_window_listener kWindowListener{
      on_title,    on_app_id,  on_state, on_desktop, on_text, on_unmapped, on_nothing, on_parent, on_geometry,
      on_nothing,  on_pid,     on_text,  on_text,    on_menu, on_text,     on_text,    on_resource_name};

  org_kde_plasma_window_management* manager_;
  std::uint32_t own_pid_;
  std::string x_display_;
  std::vector<std::unique_ptr<Window>> windows_;
  std::uint64_t activations_ = 0;
};

}  // namespace

std::unique_ptr<ToplevelTracker> track_plasma_windows(org_kde_plasma_window_management* manager, pid_t own_pid,
                                                      std::string x_display) {
  return std::make_unique<PlasmaWindows>(manager, own_pid, std::move(x_display));
}

}  // namespace quorvel::host
