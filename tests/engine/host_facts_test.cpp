#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands/command_registry.hpp"
#include "engine_fixture.hpp"
#include "host/autostart_entry.hpp"
#include "host/device_name.hpp"

namespace quorvel::test {
namespace {

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(AutostartEntryTest, OnOffAndUnreadable) {
  TempDir dir;
  const auto file = *host::AutostartEntry::default_file(std::nullopt, dir.path().string());
  EXPECT_EQ(file, dir.path() / ".config/autostart/com.pembra.quorvel.desktop");
  // The entry counts as on only while what it launches is there.
  const auto executable = dir.path() / "Quorvel Tracker/quorvel";
  std::filesystem::create_directories(executable.parent_path());
  std::ofstream(executable) << "#!/bin/sh\n";
  std::filesystem::permissions(executable, std::filesystem::perms::owner_all);
  const host::AutostartEntry entry(file, executable, "Quorvel Desktop Tracker");

  EXPECT_EQ(entry.enabled(), false);
  ASSERT_TRUE(entry.set(true).ok());
  EXPECT_EQ(entry.enabled(), true);
  EXPECT_EQ(read_file(file),
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Quorvel Desktop Tracker\n"
            "Comment=Quorvel Desktop Trackerstartup script\n"
            "Exec=\"" + executable.string() + "\" --autostart\nStartupNotify=false\nTerminal=false\n");
  ASSERT_TRUE(entry.set(false).ok());
  EXPECT_EQ(entry.enabled(), false);
  EXPECT_TRUE(entry.set(false).ok()) << "switching off twice is no error";

  // A desktop may hide an entry instead of deleting it.
  ASSERT_TRUE(entry.set(true).ok());
  std::ofstream(file, std::ios::app) << "Hidden=true\n";
  EXPECT_EQ(entry.enabled(), false);

  // A path that cannot be looked at (a symbolic link loop) is "cannot tell".
  std::filesystem::remove(file);
  std::filesystem::create_symlink(file, file);
  EXPECT_EQ(entry.enabled(), std::nullopt);
}

TEST(AutostartEntryTest, PlaceFollowsXdgConfigHomeOnlyWhenAbsolute) {
  EXPECT_EQ(host::AutostartEntry::default_file("/cfg", "/home/u"),
            std::filesystem::path("/cfg/autostart/com.pembra.quorvel.desktop"));
  EXPECT_EQ(host::AutostartEntry::default_file("relative/cfg", "/home/u"),
            std::filesystem::path("/home/u/.config/autostart/com.pembra.quorvel.desktop"));
  EXPECT_EQ(host::AutostartEntry::default_file(std::nullopt, std::nullopt), std::nullopt);
}

TEST(DeviceNameTest, TrimmedCutAndFallback) {
  const std::string long_name(300, 'x');
  const std::string wide_name = std::string(199, 'a') + "\xC3\xA9\xC3\xA9";  // 201 characters, é twice
  struct Case {
    std::optional<std::string> computername, hostname, system;
    std::string expected;
  } cases[] = {
      {"  office-pc \t", "ignored", "ignored", "office-pc"},
      {std::nullopt, "\xE2\x80\x83laptop\xC2\xA0", "ignored", "laptop"},  // Unicode spaces trimmed
      {std::nullopt, std::nullopt, long_name, std::string(200, 'x')},
      {std::nullopt, std::nullopt, wide_name, std::string(199, 'a') + "\xC3\xA9"},
      {std::nullopt, std::nullopt, "", "linux computer"},
      {"   ", std::nullopt, "host", "linux computer"},
      {std::nullopt, std::nullopt, std::nullopt, "linux computer"},
      {std::nullopt, std::nullopt, std::string("pc\xFF"), "pc\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::device_name_from(c.computername, c.hostname, c.system), c.expected);
  }
}

using SetAutostartTest = EngineFixture;

TEST_F(SetAutostartTest, RemembersTheChoiceOnlyWhenItWorked) {
  const auto registry = commands::make_command_registry();
  host->set_autostart_state(std::nullopt);
  auto failed = registry.dispatch("set_autostart", Json{{"enabled", true}}, engine);
  ASSERT_EQ(failed.kind, commands::Reply::Kind::CommandFailed);
  EXPECT_EQ(failed.value["code"], "AUTOSTART_FAILED");
  EXPECT_EQ(engine->store().kv_get("autostart_initialised").value(), std::nullopt);

  host->set_autostart_state(true);
  auto off = registry.dispatch("set_autostart", Json{{"enabled", false}}, engine);
  ASSERT_EQ(off.kind, commands::Reply::Kind::Ok);
  EXPECT_EQ(off.value["autostart"], false);
  EXPECT_EQ(engine->store().kv_get("autostart_initialised").value(), "1");
}

}  // namespace
}  // namespace quorvel::test
