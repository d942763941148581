#include "activity/x_event_kind.hpp"

namespace quorvel::activity {

std::optional<InputKind> classify_x_event(std::uint8_t type, std::uint8_t detail) noexcept {
  switch (type & ~x_wire::kSentEventBit) {
    case x_wire::kKeyPress:
      return InputKind::KeyPress;
    case x_wire::kButtonPress:
      return (detail >= 4 && detail <= 7) ? InputKind::Wheel : InputKind::ButtonPress;
    case x_wire::kMotionNotify:
      return InputKind::Motion;
    default:
      return std::nullopt;
  }
}

}  // namespace quorvel::activity
