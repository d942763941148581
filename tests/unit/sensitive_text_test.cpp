#include "util/sensitive_text.hpp"

#include <gtest/gtest.h>

namespace quorvel::util {
namespace {

TEST(SensitiveTextTest, FormattingNeverShowsTheSecret) {
  const SensitiveText bearer("Bearer tok-123");
  EXPECT_EQ(bearer.reveal(), "Bearer tok-123");
  EXPECT_EQ(fmt::format("{}", bearer), kRedacted);
  EXPECT_EQ(fmt::format("header {:>12}", bearer), "header   [redacted]");
}

}  // namespace
}  // namespace quorvel::util
