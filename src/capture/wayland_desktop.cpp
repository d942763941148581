#include "capture/wayland_desktop.hpp"

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "wayland/display_events.hpp"
#include "wayland/protocols/wlr-screencopy-unstable-v1-client-protocol.h"
#include "wayland/protocols/xdg-output-unstable-v1-client-protocol.h"

namespace quorvel::capture {
namespace {

using Clock = std::chrono::steady_clock;

// What the output itself says, before it is turned into a WaylandOutput.
struct OutputState {
  wl_output* output = nullptr;
  zxdg_output_v1* xdg = nullptr;
  std::string wl_name;
  std::string xdg_name;
  std::int32_t x = 0, y = 0, transform = WL_OUTPUT_TRANSFORM_NORMAL;
  std::int32_t mode_width = 0, mode_height = 0, scale = 1;
  bool has_logical_position = false, has_logical_size = false;
  std::int32_t logical_x = 0, logical_y = 0, logical_width = 0, logical_height = 0;

  ~OutputState() {
    if (xdg) zxdg_output_v1_destroy(xdg);
    if (output) {
      if (wl_output_get_version(output) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
        wl_output_release(output);
      } else {
        wl_output_destroy(output);
      }
    }
  }
};

void on_geometry(void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t, std::int32_t,
                 const char*, const char*, std::int32_t transform) {
  auto* o = static_cast<OutputState*>(data);
  o->x = x;
  o->y = y;
  o->transform = transform;
}
void on_mode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
  if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
  auto* o = static_cast<OutputState*>(data);
  o->mode_width = width;
  o->mode_height = height;
}
void on_output_done(void*, wl_output*) {}
void on_scale(void* data, wl_output*, std::int32_t factor) { static_cast<OutputState*>(data)->scale = factor; }
void on_name(void* data, wl_output*, const char* name) { static_cast<OutputState*>(data)->wl_name = name; }
void on_description(void*, wl_output*, const char*) {}
constexpr wl_output_listener kOutputListener{on_geometry, on_mode, on_output_done, on_scale, on_name, on_description};

void on_logical_position(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
  auto* o = static_cast<OutputState*>(data);
  o->logical_x = x;
  o->logical_y = y;
  o->has_logical_position = true;
}
void on_logical_size(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
  auto* o = static_cast<OutputState*>(data);
  o->logical_width = width;
  o->logical_height = height;
  o->has_logical_size = true;
}
void on_xdg_done(void*, zxdg_output_v1*) {}
void on_xdg_name(void* data, zxdg_output_v1*, const char* name) { static_cast<OutputState*>(data)->xdg_name = name; }
void on_xdg_description(void*, zxdg_output_v1*, const char*) {}
constexpr zxdg_output_v1_listener kXdgOutputListener{on_logical_position, on_logical_size, on_xdg_done, on_xdg_name,
                                                     on_xdg_description};

WaylandOutput describe_output(const OutputState& o, std::size_t index) {
  WaylandOutput out;
  out.proxy = o.output;
  out.name = !o.xdg_name.empty() ? o.xdg_name : !o.wl_name.empty() ? o.wl_name : "output-" + std::to_string(index);
  out.mode_width = o.mode_width;
  out.mode_height = o.mode_height;
  out.scale = std::max(o.scale, 1);
  // Without xdg_output the logical size follows from the mode, turned and
  // divided by the scale as the compositor lays the output out.
  const bool turned = o.transform % 2 == 1;
  out.x = o.has_logical_position ? o.logical_x : o.x;
  out.y = o.has_logical_position ? o.logical_y : o.y;
  out.width = o.has_logical_size ? o.logical_width : (turned ? o.mode_height : o.mode_width) / out.scale;
  out.height = o.has_logical_size ? o.logical_height : (turned ? o.mode_width : o.mode_height) / out.scale;
  return out;
}

std::string connection_error(wl_display* display) {
  const int code = wl_display_get_error(display);
  if (code == EPROTO) {
    const wl_interface* iface = nullptr;
    std::uint32_t id = 0;
    const std::uint32_t error = wl_display_get_protocol_error(display, &iface, &id);
    return "the compositor ended the connection with protocol error " + std::to_string(error) + " on " +
           (iface ? iface->name : "an unknown interface");
  }
  return std::string("the connection to the compositor broke: ") + std::strerror(code ? code : EPIPE);
}

void on_sync_done(void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }
constexpr wl_callback_listener kSyncListener{on_sync_done};

}  // namespace

struct WaylandDesktop::State {
  WaylandDesktop* owner = nullptr;
  wl_registry* registry = nullptr;
  zxdg_output_manager_v1* xdg_outputs = nullptr;
  std::vector<std::unique_ptr<OutputState>> outputs;

  ~State() {
    outputs.clear();
    if (xdg_outputs) zxdg_output_manager_v1_destroy(xdg_outputs);
    if (owner->screencopy_) zwlr_screencopy_manager_v1_destroy(owner->screencopy_);
    if (owner->shm_) wl_shm_destroy(owner->shm_);
    if (registry) wl_registry_destroy(registry);
  }

  static void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                        std::uint32_t version) {
    auto* s = static_cast<State*>(data);
    const auto bind = [&](const wl_interface* iface, std::uint32_t highest) {
      return wl_registry_bind(registry, name, iface, std::min(version, highest));
    };
    const std::string_view i = interface;
    if (i == wl_shm_interface.name && !s->owner->shm_) {
      s->owner->shm_ = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    } else if (i == zwlr_screencopy_manager_v1_interface.name && !s->owner->screencopy_) {
      // Version 3 adds dmabuf offers, which we skip; shared memory is enough.
      s->owner->screencopy_version_ = std::min(version, 3u);
      s->owner->screencopy_ =
          static_cast<zwlr_screencopy_manager_v1*>(bind(&zwlr_screencopy_manager_v1_interface, 3));
    } else if (i == zxdg_output_manager_v1_interface.name && !s->xdg_outputs) {
      s->xdg_outputs = static_cast<zxdg_output_manager_v1*>(bind(&zxdg_output_manager_v1_interface, 3));
    } else if (i == wl_output_interface.name) {
      auto o = std::make_unique<OutputState>();
      o->output = static_cast<wl_output*>(bind(&wl_output_interface, 4));
      wl_output_add_listener(o->output, &kOutputListener, o.get());
      s->outputs.push_back(std::move(o));
    }
  }
  static void on_global_remove(void*, wl_registry*, std::uint32_t) {}
};

namespace {
constexpr wl_registry_listener kRegistryListener{WaylandDesktop::State::on_global,
                                                 WaylandDesktop::State::on_global_remove};
}  // namespace

WaylandDesktop::WaylandDesktop() : state_(std::make_unique<State>()) { state_->owner = this; }

WaylandDesktop::~WaylandDesktop() {
  state_.reset();
  if (display_) wl_display_disconnect(display_);
}

Result<std::unique_ptr<WaylandDesktop>, std::string> WaylandDesktop::connect(const std::string& display,
                                                                             std::chrono::milliseconds timeout) {
  if (display.empty()) return Err{std::string("no Wayland display is named (WAYLAND_DISPLAY)")};
  std::unique_ptr<WaylandDesktop> desktop(new WaylandDesktop());
  desktop->display_ = wl_display_connect(display.c_str());
  if (!desktop->display_) {
    return Err{"cannot connect to the Wayland compositor at \"" + display + "\": " + std::strerror(errno)};
  }
  if (auto found = desktop->discover(timeout); !found) return Err{std::move(found).error()};
  return desktop;
}

Status<std::string> WaylandDesktop::discover(std::chrono::milliseconds timeout) {
  state_->registry = wl_display_get_registry(display_);
  wl_registry_add_listener(state_->registry, &kRegistryListener, state_.get());
  if (auto r = roundtrip(timeout, "the compositor's globals"); !r) return r;
  if (state_->xdg_outputs) {
    for (auto& o : state_->outputs) {
      o->xdg = zxdg_output_manager_v1_get_xdg_output(state_->xdg_outputs, o->output);
      zxdg_output_v1_add_listener(o->xdg, &kXdgOutputListener, o.get());
    }
  }
  if (auto r = roundtrip(timeout, "the outputs' geometry"); !r) return r;
  outputs_.clear();
  for (std::size_t i = 0; i < state_->outputs.size(); ++i) outputs_.push_back(describe_output(*state_->outputs[i], i));
  return ok_unit;
}

std::vector<MonitorArea> WaylandDesktop::monitor_areas() const {
  std::vector<MonitorArea> areas;
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    const WaylandOutput& o = outputs_[i];
    areas.push_back({i, o.name, o.x, o.y, static_cast<std::uint32_t>(std::max(o.width, 0)),
                     static_cast<std::uint32_t>(std::max(o.height, 0))});
  }
  return areas;
}

Status<std::string> WaylandDesktop::dispatch_until(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                                                   const char* what) {
  const auto deadline = Clock::now() + timeout;
  while (!done()) {
    const int left = wayland::ms_until(deadline);
    if (left == 0) {
      return Err{"the compositor did not send " + std::string(what) + " within " + std::to_string(timeout.count()) +
                 " ms"};
    }
    if (wayland::wait_and_dispatch(display_, -1, left) == wayland::DisplayWait::Lost) {
      return Err{connection_error(display_)};
    }
  }
  return ok_unit;
}

Status<std::string> WaylandDesktop::roundtrip(std::chrono::milliseconds timeout, const char* what) {
  bool answered = false;
  wl_callback* callback = wl_display_sync(display_);
  wl_callback_add_listener(callback, &kSyncListener, &answered);
  auto waited = dispatch_until([&] { return answered; }, timeout, what);
  wl_callback_destroy(callback);
  return waited;
}

}  // namespace quorvel::capture
