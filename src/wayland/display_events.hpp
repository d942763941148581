#pragma once
// libwayland's reading loop, once for every client of ours: wait for the
// compositor (or a wake-up descriptor) with a limit, read, dispatch. Nothing
// may wait on a compositor without one: a hung compositor must not hold up
// start-up, the capture worker or a clean exit.
#include <chrono>

struct wl_display;

namespace quorvel::wayland {

enum class DisplayWait { Dispatched, TimedOut, Woken, Lost };

// One turn: flushes, waits up to `timeout_ms` (-1: no limit) for the
// compositor or `wake_fd` (-1: none), then reads and dispatches what came.
// Woken leaves `wake_fd` readable; Lost means the connection is broken.
DisplayWait wait_and_dispatch(wl_display* display, int wake_fd, int timeout_ms);

// wl_display_roundtrip within `limit`; false when the compositor did not
// answer in time or the connection broke.
bool roundtrip_within(wl_display* display, std::chrono::milliseconds limit);

// Milliseconds left until `deadline`, never negative.
int ms_until(std::chrono::steady_clock::time_point deadline);

}  // namespace quorvel::wayland
