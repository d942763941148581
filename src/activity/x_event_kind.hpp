#pragma once
// Which input a device event recorded from the X server stands for. Works on
// the wire codes, so it needs no Xlib headers (whose macros clash with C++).
#include <cstdint>
#include <optional>

#include "activity/activity_monitor.hpp"

namespace quorvel::activity {

// Core protocol event codes of the device events the hook records.
namespace x_wire {
inline constexpr std::uint8_t kKeyPress = 2;
inline constexpr std::uint8_t kKeyRelease = 3;
inline constexpr std::uint8_t kButtonPress = 4;
inline constexpr std::uint8_t kButtonRelease = 5;
inline constexpr std::uint8_t kMotionNotify = 6;
// Set on events a client sent rather than the server generated.
inline constexpr std::uint8_t kSentEventBit = 0x80;
}  // namespace x_wire

// The kind of input for event code `type` with its `detail` byte (key code or
// button number), or none for events that do not count: releases above all.
// Buttons 4 to 7 are the wheel and horizontal scrolling, not clicks.
std::optional<InputKind> classify_x_event(std::uint8_t type, std::uint8_t detail) noexcept;

}  // namespace quorvel::activity
