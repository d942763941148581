// JSON from outside: depth refused before it can hurt, and errors that say
// where without repeating what was read.
#include <gtest/gtest.h>

#include <string>

#include "util/bounded_json.hpp"

namespace quorvel {
namespace {

std::string nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(BoundedJson, NestingIsRefusedPastTheLimit) {
  EXPECT_TRUE(util::parse_bounded_json(nested(64)).ok());
  EXPECT_TRUE(util::parse_bounded_json(R"({"a":{"b":[1,{"c":null}]}})").ok());
  for (const std::string& deep : {nested(65), nested(200'000),
                                  R"({"error":{"code":"X","message":"m","details":)" + nested(200'000) + "}}"}) {
    const auto parsed = util::parse_bounded_json(deep);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error(), "JSON nested deeper than 64 levels");
  }
}

TEST(BoundedJson, ErrorsSayWhereButNotWhat) {
  struct Case {
    const char* text;
    std::size_t byte;
  };
  const Case cases[] = {{R"({"token":"abc)", 14}, {"secret-token-1234", 1}, {R"({"a":1,})", 8}, {"", 1}};
  for (const Case& c : cases) {
    const auto parsed = util::parse_bounded_json(c.text);
    ASSERT_FALSE(parsed.ok()) << c.text;
    EXPECT_EQ(parsed.error(), "invalid JSON at byte " + std::to_string(c.byte)) << c.text;
  }
}

}  // namespace
}  // namespace quorvel
