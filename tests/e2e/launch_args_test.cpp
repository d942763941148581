#include "lib/launch_args.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quorvel::lib {
namespace {

LaunchArgs parse(std::vector<const char*> args, bool automation_allowed = true) {
  std::vector<char*> argv;
  for (const char* a : args) argv.push_back(const_cast<char*>(a));
  return parse_launch_args(argv, automation_allowed);
}

TEST(LaunchArgsTest, RecognisesExactFlagsAfterTheProgramName) {
  struct Case {
    std::vector<const char*> argv;
    bool autostart;
    bool automation;
  };
  for (const Case& c : {
           Case{{"quorvel"}, false, false},
           Case{{"quorvel", "--autostart"}, true, false},
           Case{{"quorvel", "--automation"}, false, true},
           Case{{"quorvel", "--x", "--automation", "--autostart"}, true, true},
           // The program's own name never counts, and near misses are not the flag.
           Case{{"--autostart"}, false, false},
           Case{{"quorvel", "--autostart=1", "-autostart", "--AUTOSTART", "autostart"}, false, false},
       }) {
    const LaunchArgs got = parse(c.argv);
    EXPECT_EQ(got.autostart, c.autostart) << c.argv.size();
    EXPECT_EQ(got.automation, c.automation) << c.argv.size();
    EXPECT_FALSE(got.automation_refused) << c.argv.size();
  }
}

TEST(LaunchArgsTest, AutomationOnlyInABuildThatAllowsIt) {
  struct Case {
    std::vector<const char*> argv;
    bool allowed;
    bool automation;
    bool refused;
  };
  for (const Case& c : {
           Case{{"quorvel", "--automation"}, true, true, false},
           Case{{"quorvel", "--automation"}, false, false, true},
           Case{{"quorvel", "--autostart", "--automation"}, false, false, true},
           Case{{"quorvel", "--autostart"}, false, false, false},
       }) {
    const LaunchArgs got = parse(c.argv, c.allowed);
    EXPECT_EQ(got.automation, c.automation) << c.argv.size() << " " << c.allowed;
    EXPECT_EQ(got.automation_refused, c.refused) << c.argv.size() << " " << c.allowed;
  }
}

}  // namespace
}  // namespace quorvel::lib
