#include "host/wayland_toplevel_wlr.hpp"

#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/wayland_toplevel_names.hpp"
#include "wayland/protocols/wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace quorvel::host {
namespace {

struct ToplevelState {
  std::optional<std::string> app_id, title;
  bool activated = false;
};

class WlrToplevels;

struct Handle {
  WlrToplevels* owner = nullptr;
  zwlr_foreign_toplevel_handle_v1* proxy = nullptr;
  ToplevelState pending, applied;
  // Which activation came last, for the rare compositor (several seats)
  // that shows more than one window activated.
  std::uint64_t activated_at = 0;
};

std::optional<std::string> text(const char* s) {
  return s != nullptr ? std::optional<std::string>(s) : std::nullopt;
}

bool has_activated(const wl_array* states) {
  const auto* begin = static_cast<const std::uint32_t*>(states->data);
  const auto* end = begin + states->size / sizeof(std::uint32_t);
  return std::find(begin, end, ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) != end;
}

class WlrToplevels final : public ToplevelTracker {
 public:
  explicit WlrToplevels(zwlr_foreign_toplevel_manager_v1* manager) : manager_(manager) {
    zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &kManagerListener, this);
  }
  ~WlrToplevels() override {
    for (auto& h : handles_) zwlr_foreign_toplevel_handle_v1_destroy(h->proxy);
    if (manager_ != nullptr) zwlr_foreign_toplevel_manager_v1_destroy(manager_);
  }

  engine::ForegroundWindow front() const override {
    const Handle* best = nullptr;
    for (const auto& h : handles_) {
      if (h->applied.activated && (best == nullptr || h->activated_at > best->activated_at)) best = h.get();
    }
    if (best == nullptr) return {};
    const bool own = best->applied.app_id == kOwnAppId;
    return toplevel_names(best->applied.app_id, best->applied.title, own);
  }

  bool finished() const override { return manager_ == nullptr; }

 private:
  static Handle* of(void* data) { return static_cast<Handle*>(data); }

  static void on_toplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* proxy) {
    auto* self = static_cast<WlrToplevels*>(data);
    auto handle = std::make_unique<Handle>();
    handle->owner = self;
    handle->proxy = proxy;
    zwlr_foreign_toplevel_handle_v1_add_listener(proxy, &kHandleListener, handle.get());
    self->handles_.push_back(std::move(handle));
  }
  static void on_finished(void* data, zwlr_foreign_toplevel_manager_v1* manager) {
    auto* self = static_cast<WlrToplevels*>(data);
    zwlr_foreign_toplevel_manager_v1_destroy(manager);
    self->manager_ = nullptr;
  }

  static void on_title(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title) {
    of(data)->pending.title = text(title);
  }
  static void on_app_id(void* data, zwlr_foreign_toplevel_handle_v1*, const char* app_id) {
    of(data)->pending.app_id = text(app_id);
  }
  static void on_output(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
  static void on_state(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
    of(data)->pending.activated = has_activated(states);
  }
  static void on_done(void* data, zwlr_foreign_toplevel_handle_v1*) {
    Handle* h = of(data);
    if (h->pending.activated && !h->applied.activated) h->activated_at = ++h->owner->activations_;
    h->applied = h->pending;
  }
  static void on_closed(void* data, zwlr_foreign_toplevel_handle_v1* proxy) {
    Handle* h = of(data);
    auto& handles = h->owner->handles_;
    zwlr_foreign_toplevel_handle_v1_destroy(proxy);
    std::erase_if(handles, [h](const std::unique_ptr<Handle>& x) { return x.get() == h; });
  }
  static void on_parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

  static constexpr zwlr_foreign_toplevel_manager_v1_listener kManagerListener{on_toplevel, on_finished};
  static constexpr zwlr_foreign_toplevel_handle_v1_listener kHandleListener{
      on_title, on_app_id, on_output, on_output, on_state, on_done, on_closed, on_parent};

  zwlr_foreign_toplevel_manager_v1* manager_;
  std::vector<std::unique_ptr<Handle>> handles_;
  std::uint64_t activations_ = 0;
};

}  // namespace

std::unique_ptr<ToplevelTracker> track_wlr_toplevels(zwlr_foreign_toplevel_manager_v1* manager) {
  return std::make_unique<WlrToplevels>(manager);
}

}  // namespace quorvel::host
