#include "wayland/display_events.hpp"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>

namespace quorvel::wayland {
namespace {

void on_sync_done(void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }
const wl_callback_listener kSyncListener = {on_sync_done};

}  // namespace

int ms_until(std::chrono::steady_clock::time_point deadline) {
  const auto left = deadline - std::chrono::steady_clock::now();
  return static_cast<int>(std::max<std::int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
}

DisplayWait wait_and_dispatch(wl_display* display, int wake_fd, int timeout_ms) {
  while (wl_display_prepare_read(display) != 0) {
    if (wl_display_dispatch_pending(display) < 0) return DisplayWait::Lost;
  }
  if (wl_display_flush(display) < 0 && errno != EAGAIN) {
    wl_display_cancel_read(display);
    return DisplayWait::Lost;
  }
  pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {wake_fd, POLLIN, 0}};
  const int ready = ::poll(fds, wake_fd >= 0 ? 2 : 1, timeout_ms);
  if (ready < 0 && errno != EINTR) {
    wl_display_cancel_read(display);
    return DisplayWait::Lost;
  }
  if (wake_fd >= 0 && (fds[1].revents & POLLIN) != 0) {
    wl_display_cancel_read(display);
    return DisplayWait::Woken;
  }
  if ((fds[0].revents & POLLIN) != 0) {
    if (wl_display_read_events(display) < 0) return DisplayWait::Lost;
  } else {
    wl_display_cancel_read(display);
    if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return DisplayWait::Lost;
  }
  if (wl_display_dispatch_pending(display) < 0) return DisplayWait::Lost;
  return ready > 0 ? DisplayWait::Dispatched : DisplayWait::TimedOut;
}

bool roundtrip_within(wl_display* display, std::chrono::milliseconds limit) {
  bool done = false;
  wl_callback* callback = wl_display_sync(display);
  wl_callback_add_listener(callback, &kSyncListener, &done);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done) {
    const int left = ms_until(deadline);
    if (left == 0 || wait_and_dispatch(display, -1, left) == DisplayWait::Lost) break;
  }
  wl_callback_destroy(callback);
  return done;
}

}  // namespace quorvel::wayland
