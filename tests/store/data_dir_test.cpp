// Where the data directory is, from the two environment values that decide it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "db/data_dir.hpp"

namespace quorvel::test {
namespace {

TEST(ResolveDataDir, DataHomeComesFromXdgWhenAbsoluteElseFromHome) {
  using Opt = std::optional<std::string>;
  struct Case {
    Opt xdg;
    Opt home;
    Opt expected;  // nullopt: no home can be determined
  };
  const Case cases[] = {
      {"/data/xdg", "/home/ana", "/data/xdg/com.pembra.quorvel"},
      {"/data/xdg", std::nullopt, "/data/xdg/com.pembra.quorvel"},
      {"relative/xdg", "/home/ana", "/home/ana/.local/share/com.pembra.quorvel"},
      {"", "/home/ana", "/home/ana/.local/share/com.pembra.quorvel"},
      {std::nullopt, "/home/ana", "/home/ana/.local/share/com.pembra.quorvel"},
      {"relative/xdg", std::nullopt, std::nullopt},
      {std::nullopt, "", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("XDG_DATA_HOME=" + c.xdg.value_or("<unset>") +
                 " HOME=" + c.home.value_or("<unset>"));
    auto dir = db::resolve_data_dir(c.xdg, c.home);
    if (c.expected) {
      ASSERT_TRUE(dir.ok()) << dir.error().message;
      EXPECT_EQ(dir->string(), *c.expected);
    } else {
      ASSERT_FALSE(dir.ok()) << dir->string();
      EXPECT_EQ(dir.error().message, "no home directory could be determined");
    }
  }
}

}  // namespace
}  // namespace quorvel::test
