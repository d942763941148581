// The autostart entry's Exec line for awkward executable paths, and the
// entry written whole with its mode.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "host/autostart_entry.hpp"
#include "store/store_test_support.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

std::string exec_line(const std::string& contents) {
  std::istringstream in(contents);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("Exec=")) return line;
  }
  return "";
}

TEST(AutostartExecLine, QuotesAndEscapesThePath) {
  struct Case {
    const char* executable;
    const char* exec;
  };
  const Case cases[] = {
      {"/usr/bin/quorvel", R"(Exec=/usr/bin/quorvel --autostart)"},
      {"/opt/Quorvel Tracker/quorvel", R"(Exec="/opt/Quorvel Tracker/quorvel" --autostart)"},
      {"/opt/say \"hi\"/quorvel", R"(Exec="/opt/say \\"hi\\"/quorvel" --autostart)"},
      {"/opt/it's/quorvel", R"(Exec="/opt/it's/quorvel" --autostart)"},
      {"/opt/100%/quorvel", R"(Exec=/opt/100%%/quorvel --autostart)"},
      {"/opt/100% sure/%f", R"(Exec="/opt/100%% sure/%%f" --autostart)"},
      {"/opt/back\\slash/quorvel", R"(Exec="/opt/back\\\\slash/quorvel" --autostart)"},
      {"/opt/$HOME/quorvel", R"(Exec="/opt/\\$HOME/quorvel" --autostart)"},
      {"/opt/`id`/quorvel", R"(Exec="/opt/\\`id\\`/quorvel" --autostart)"},
      {"/opt/a\tb/quorvel", R"(Exec="/opt/a\tb/quorvel" --autostart)"},
      {"/opt/new\nline/quorvel", R"(Exec="/opt/new\nline/quorvel" --autostart)"},
      {"/opt/x=y;z/quorvel", R"(Exec="/opt/x=y;z/quorvel" --autostart)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.executable);
    const host::AutostartEntry entry("/unused.desktop", c.executable, "Quorvel Desktop Tracker");
    const std::string text = entry.contents();
    EXPECT_EQ(exec_line(text), c.exec);
    // However odd the path, the entry keeps one line per key.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8);
  }
}

TEST(AutostartExecutable, IsTheAppImageFileWhenRunningFromOne) {
  struct Case {
    std::optional<std::string> appimage;
    const char* expected;
  };
  const Case cases[] = {
      {std::nullopt, "/tmp/.mount_QuorvXY/usr/bin/quorvel"},
      {"/home/ann/Apps/Quorvel.AppImage", "/home/ann/Apps/Quorvel.AppImage"},
      // Not a path the runtime would export: the running binary is all there is.
      {"", "/tmp/.mount_QuorvXY/usr/bin/quorvel"},
      {"Quorvel.AppImage", "/tmp/.mount_QuorvXY/usr/bin/quorvel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.appimage.value_or("(unset)"));
    EXPECT_EQ(host::AutostartEntry::executable_to_start(c.appimage, "/tmp/.mount_QuorvXY/usr/bin/quorvel"),
              fs::path(c.expected));
  }
}

TEST(AutostartEntryFile, IsWrittenWholeReadableAndWithoutLeftovers) {
  TempDir dir;
  const fs::path file = dir / "autostart/com.pembra.quorvel.desktop";
  const host::AutostartEntry entry(file, "/opt/100%/quorvel", "Quorvel Desktop Tracker");
  ASSERT_TRUE(entry.set(true).ok());
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), entry.contents());
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "autostart"), fs::directory_iterator()), 1);

  // Switched on where a folder of the same name holds something: the
  // facility's error, and nothing half written beside it.
  const fs::path busy = dir / "busy/com.pembra.quorvel.desktop";
  fs::create_directories(busy);
  std::ofstream(busy / "inside") << "x";
  auto failed = host::AutostartEntry(busy, "/usr/bin/quorvel", "Quorvel Desktop Tracker").set(true);
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(failed.error().starts_with("could not write the autostart entry: rename ")) << failed.error();
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "busy"), fs::directory_iterator()), 1);
}

// An entry whose program is gone (an AppImage moved or deleted, a package
// removed) starts nothing at sign-in, so it reads as off, however the path
// had to be quoted.
TEST(AutostartEntryFile, IsOnOnlyWhileWhatItLaunchesIsThere) {
  TempDir dir;
  const fs::path file = dir / "autostart/com.pembra.quorvel.desktop";
  for (const char* name : {"quorvel", "Quorvel Tracker/quorvel", "say \"hi\"/quorvel", "100% sure/%f",
                           "back\\slash/quorvel", "$HOME/`id`/quorvel", "a\tb/quorvel", "x=y;z/quorvel"}) {
    SCOPED_TRACE(name);
    const fs::path executable = dir / "apps" / name;
    fs::create_directories(executable.parent_path());
    std::ofstream(executable) << "#!/bin/sh\n";
    fs::permissions(executable, fs::perms::owner_all);
    const host::AutostartEntry entry(file, executable, "Quorvel Desktop Tracker");
    ASSERT_TRUE(entry.set(true).ok());
    EXPECT_EQ(entry.enabled(), true);
    fs::remove(executable);
    EXPECT_EQ(entry.enabled(), false);
    // Switching it on again writes an entry for the program that is there.
    std::ofstream(executable) << "#!/bin/sh\n";
    fs::permissions(executable, fs::perms::owner_all);
    EXPECT_EQ(entry.enabled(), true);
  }

  // Entries written by hand or by another tool.
  const fs::path here = dir / "apps/quorvel";
  struct Case {
    std::string text;
    bool on;
  };
  const Case cases[] = {
      {"[Desktop Entry]\nType=Application\n", false},
      {"[Desktop Entry]\nExec=\n", false},
      {"[Desktop Entry]\nExec=" + here.string() + " --autostart\n", true},
      {"[Desktop Entry]\nExec=" + dir.path().string() + "/gone/quorvel --autostart\n", false},
      // A command name is found on the session's PATH, not here.
      {"[Desktop Entry]\nExec=quorvel --autostart\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::ofstream(file, std::ios::trunc) << c.text;
    EXPECT_EQ(host::AutostartEntry(file, here, "Quorvel Desktop Tracker").enabled(), c.on);
  }
}

}  // namespace
}  // namespace quorvel::test
