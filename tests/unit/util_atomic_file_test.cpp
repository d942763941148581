// Files replaced whole: the content and mode asked for, the target replaced
// rather than followed, and no temporary file left behind either way.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "store/store_test_support.hpp"
#include "util/atomic_file.hpp"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0);
  return st.st_mode & 07777;
}

TEST(WriteFileAtomically, WritesTheModeAndContentAndReplacesWhatWasThere) {
  struct Case {
    const char* name;
    mode_t mode;
    const char* before;  // nullptr: no file yet
  };
  const Case cases[] = {
      {"new, owner-only", 0600, nullptr},
      {"new, readable by all", 0644, nullptr},
      {"over a longer file with another mode", 0600, "an older and much longer content\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path target = dir / "entry.desktop";
    if (c.before) std::ofstream(target) << c.before;
    if (c.before) fs::permissions(target, fs::perms::all);
    ASSERT_TRUE(util::write_file_atomically(target, std::string_view("new\n"), c.mode).ok());
    EXPECT_EQ(read_all(target), "new\n");
    EXPECT_EQ(mode_of(target), c.mode);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"entry.desktop"});
  }
}

TEST(WriteFileAtomically, ALinkAtTheTargetIsReplacedNotFollowed) {
  TempDir dir;
  std::ofstream(dir / "elsewhere") << "untouched";
  fs::create_symlink(dir / "elsewhere", dir / "target");
  ASSERT_TRUE(util::write_file_atomically(dir / "target", std::string_view("mine"), 0600).ok());
  EXPECT_FALSE(fs::is_symlink(dir / "target"));
  EXPECT_EQ(read_all(dir / "target"), "mine");
  EXPECT_EQ(read_all(dir / "elsewhere"), "untouched");
}

TEST(WriteFileAtomically, FailuresAreErrorsAndLeaveNoTemporaryFile) {
  struct Case {
    const char* name;
    const char* target;
    const char* error_start;
  };
  const Case cases[] = {
      // The temporary file cannot be made.
      {"a missing folder", "missing/entry", "create "},
      // Written and flushed, then the rename fails.
      {"a non-empty folder at the target", "busy", "rename "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::create_directories(dir / "busy");
    std::ofstream(dir / "busy/inside") << "x";
    auto written = util::write_file_atomically(dir / c.target, std::string_view("new"), 0600);
    ASSERT_FALSE(written.ok());
    EXPECT_TRUE(written.error().starts_with(c.error_start)) << written.error();
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"busy"});
    EXPECT_EQ(names_in(dir / "busy"), std::vector<std::string>{"inside"});
  }
}

}  // namespace
}  // namespace quorvel::test
