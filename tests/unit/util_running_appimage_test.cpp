// APPIMAGE is believed only for the AppImage this process runs from.
#include <gtest/gtest.h>

#include "store/store_test_support.hpp"
#include "util/running_appimage.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

TEST(RunningAppImageTest, OnlyAnAppDirHoldingOurExecutableMakesAPPIMAGECount) {
  TempDir dir;
  fs::create_directories(dir / "mount/usr/bin");
  fs::create_directories(dir / "mount2/usr/bin");
  fs::create_directories(dir / "other-app");
  fs::create_symlink(dir / "mount", dir / "mount-link");
  const std::string image = (dir / "Quorvel.AppImage").string();
  const std::string mount = (dir / "mount").string();
  const fs::path ours = dir / "mount/usr/bin/quorvel";
  struct Case {
    const char* name;
    const char* appimage;
    std::string appdir;  // empty: unset
    fs::path self_exe;
    bool trusted;
  };
  const Case cases[] = {
      {"run from the image", image.c_str(), mount, ours, true},
      {"the mount named through a link", image.c_str(), (dir / "mount-link").string(), ours, true},
      {"inherited from another AppImage's terminal", image.c_str(), (dir / "other-app").string(), ours, false},
      {"a folder that only starts like the mount", image.c_str(), mount, dir / "mount2/usr/bin/quorvel", false},
      {"APPDIR unset", image.c_str(), "", ours, false},
      {"APPIMAGE unset", nullptr, mount, ours, false},
      {"APPIMAGE relative", "Quorvel.AppImage", mount, ours, false},
      {"APPDIR relative", image.c_str(), "mount", ours, false},
      {"APPDIR missing", image.c_str(), (dir / "gone").string(), dir / "gone/usr/bin/quorvel", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = util::running_appimage(c.appimage, c.appdir.empty() ? nullptr : c.appdir.c_str(), c.self_exe);
    if (c.trusted) {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, fs::path(image));
    } else {
      EXPECT_EQ(got, std::nullopt);
    }
  }
}

}  // namespace
}  // namespace quorvel::test
