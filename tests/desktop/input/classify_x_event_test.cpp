#include <gtest/gtest.h>

#include <optional>

#include "activity/x_event_kind.hpp"

namespace quorvel::activity {
namespace {

using namespace x_wire;
constexpr int kEnterNotify = 7;

TEST(ClassifyXEventTest, OnlyPressesAndMotionCount) {
  struct Case {
    int type;
    int detail;
    std::optional<InputKind> kind;
  };
  const Case cases[] = {
      {kKeyPress, 38, InputKind::KeyPress},
      {kKeyPress | kSentEventBit, 38, InputKind::KeyPress},  // sent by a client: still a key press
      {kKeyRelease, 38, std::nullopt},
      {kButtonPress, 1, InputKind::ButtonPress},
      {kButtonPress, 2, InputKind::ButtonPress},
      {kButtonPress, 3, InputKind::ButtonPress},
      {kButtonPress, 4, InputKind::Wheel},
      {kButtonPress, 5, InputKind::Wheel},
      {kButtonPress, 6, InputKind::Wheel},
      {kButtonPress, 7, InputKind::Wheel},
      {kButtonPress, 8, InputKind::ButtonPress},
      {kButtonPress, 12, InputKind::ButtonPress},
      {kButtonPress, 255, InputKind::ButtonPress},
      {kButtonRelease, 1, std::nullopt},
      {kButtonRelease, 4, std::nullopt},
      {kButtonRelease, 5, std::nullopt},
      {kButtonRelease, 8, std::nullopt},
      {kMotionNotify, 0, InputKind::Motion},
      {kEnterNotify, 0, std::nullopt},
      {0, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " detail " << c.detail);
    EXPECT_EQ(classify_x_event(static_cast<std::uint8_t>(c.type), static_cast<std::uint8_t>(c.detail)),
              c.kind);
  }
}

}  // namespace
}  // namespace quorvel::activity
