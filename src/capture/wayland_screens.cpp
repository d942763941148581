#include "capture/wayland_screens.hpp"

#include <wayland-client.h>

#include <algorithm>
#include <optional>

#include "capture/wayland_pixels.hpp"
#include "capture/wayland_shm_buffer.hpp"
#include "wayland/protocols/wlr-screencopy-unstable-v1-client-protocol.h"

namespace quorvel::capture {
namespace {

// What the compositor tells us about one frame, in the order it tells it.
struct FrameEvents {
  std::optional<ShmFrameLayout> shm;  // the last shared-memory offer
  bool buffers_done = false;          // version 3: every offer is in
  bool y_invert = false;
  bool ready = false;
  bool failed = false;
};

void on_buffer(void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width, std::uint32_t height,
               std::uint32_t stride) {
  static_cast<FrameEvents*>(data)->shm = ShmFrameLayout{format, width, height, stride, false};
}
void on_flags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
  static_cast<FrameEvents*>(data)->y_invert = (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
}
void on_ready(void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {
  static_cast<FrameEvents*>(data)->ready = true;
}
void on_failed(void* data, zwlr_screencopy_frame_v1*) { static_cast<FrameEvents*>(data)->failed = true; }
void on_damage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void on_linux_dmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {}
void on_buffer_done(void* data, zwlr_screencopy_frame_v1*) { static_cast<FrameEvents*>(data)->buffers_done = true; }
constexpr zwlr_screencopy_frame_v1_listener kFrameListener{on_buffer, on_flags,         on_ready,      on_failed,
                                                           on_damage, on_linux_dmabuf, on_buffer_done};

struct Frame {
  zwlr_screencopy_frame_v1* proxy;
  explicit Frame(zwlr_screencopy_frame_v1* p) : proxy(p) {}
  ~Frame() { zwlr_screencopy_frame_v1_destroy(proxy); }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
};

}  // namespace

WaylandScreens::WaylandScreens(std::unique_ptr<WaylandDesktop> desktop, std::chrono::milliseconds frame_timeout)
    : desktop_(std::move(desktop)), frame_timeout_(frame_timeout) {}

Result<std::vector<MonitorArea>, std::string> WaylandScreens::list_monitors() { return desktop_->monitor_areas(); }

Result<RgbaImage, std::string> WaylandScreens::capture_monitor(const MonitorArea& monitor) {
  if (monitor.index >= desktop_->outputs().size()) return Err{"output " + monitor.name + " is gone"};
  return copy_frame(desktop_->outputs()[monitor.index], false);
}

Status<std::string> WaylandScreens::probe() {
  if (desktop_->outputs().empty()) return Err{std::string("the compositor has no outputs")};
  auto corner = copy_frame(desktop_->outputs().front(), true);
  if (!corner) return Err{std::move(corner).error()};
  return ok_unit;
}

Result<RgbaImage, std::string> WaylandScreens::copy_frame(const WaylandOutput& output, bool corner_only) {
  zwlr_screencopy_manager_v1* manager = desktop_->screencopy();
  Frame frame(corner_only ? zwlr_screencopy_manager_v1_capture_output_region(
                                manager, 0, output.proxy, 0, 0, std::clamp(output.width, 1, 16),
                                std::clamp(output.height, 1, 16))
                          : zwlr_screencopy_manager_v1_capture_output(manager, 0, output.proxy));
  FrameEvents events;
  zwlr_screencopy_frame_v1_add_listener(frame.proxy, &kFrameListener, &events);

  // Before version 3 the offers end with the first round trip; from 3 on the
  // compositor says so itself.
  const bool says_when_done = desktop_->screencopy_version() >= 3;
  auto offered = says_when_done ? desktop_->dispatch_until([&] { return events.buffers_done || events.failed; },
                                                           frame_timeout_, "the frame's buffer offers")
                                : desktop_->roundtrip(frame_timeout_, "the frame's buffer offers");
  if (!offered) return Err{"output " + output.name + ": " + offered.error()};
  if (events.failed) return Err{"the compositor refused to copy output " + output.name};
  if (!events.shm) return Err{"the compositor offers output " + output.name + " in no shared-memory buffer"};
  const ShmFrameLayout offer = *events.shm;
  if (!shm_format_supported(offer.format)) {
    return Err{"output " + output.name + " comes in pixel format " + shm_format_name(offer.format) +
               ", which is not supported"};
  }

  auto buffer = ShmBuffer::create(desktop_->shm(), offer.format, offer.width, offer.height, offer.stride);
  if (!buffer) return Err{"output " + output.name + ": " + buffer.error()};
  zwlr_screencopy_frame_v1_copy(frame.proxy, (*buffer)->buffer());
  auto copied =
      desktop_->dispatch_until([&] { return events.ready || events.failed; }, frame_timeout_, "the copied frame");
  if (!copied) return Err{"output " + output.name + ": " + copied.error()};
  if (events.failed) return Err{"the compositor failed to copy output " + output.name};

  ShmFrameLayout layout = offer;
  layout.y_invert = events.y_invert;
  auto image = shm_frame_to_rgba((*buffer)->data(), (*buffer)->size(), layout);
  if (!image) return Err{"output " + output.name + ": " + image.error()};
  return image;
}

}  // namespace quorvel::capture
