#include "lib/web_process_allocator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace quorvel::lib {
namespace {

bool has_entry(const std::vector<std::string>& environment, const std::string& entry) {
  return std::find(environment.begin(), environment.end(), entry) != environment.end();
}

std::vector<std::string> launch_environment() {
  GAppLaunchContext* context = g_app_launch_context_new();
  leave_switch_out_of(context);
  std::vector<std::string> out;
  char** environment = g_app_launch_context_get_environment(context);
  for (char** e = environment; *e != nullptr; ++e) out.emplace_back(*e);
  g_strfreev(environment);
  g_object_unref(context);
  return out;
}

// One test in order: the switch is process-wide and only ever set once.
TEST(WebProcessAllocatorTest, TheSwitchReachesOnlyTheWebProcessAndNeverOverridesTheUser) {
  // The user's own value stands, and the programs the agent starts keep it.
  ASSERT_EQ(::setenv(kSystemAllocatorVariable, "0", 1), 0);
  use_system_allocator_in_web_process();
  EXPECT_STREQ(std::getenv(kSystemAllocatorVariable), "0");
  EXPECT_TRUE(has_entry(environment_for_other_programs(), "Malloc=0"));
  EXPECT_TRUE(has_entry(launch_environment(), "Malloc=0"));

  // Unset: the web process inherits the switch; nothing else the agent starts does.
  ASSERT_EQ(::unsetenv(kSystemAllocatorVariable), 0);
  ASSERT_EQ(::setenv("QUORVEL_TEST_KEPT", "yes", 1), 0);
  use_system_allocator_in_web_process();
  EXPECT_STREQ(std::getenv(kSystemAllocatorVariable), "1");
  for (const auto& environment : {environment_for_other_programs(), launch_environment()}) {
    EXPECT_TRUE(has_entry(environment, "QUORVEL_TEST_KEPT=yes"));
    EXPECT_FALSE(std::any_of(environment.begin(), environment.end(),
                             [](const std::string& e) { return e.starts_with("Malloc="); }));
  }
  ::unsetenv("QUORVEL_TEST_KEPT");
  ::unsetenv(kSystemAllocatorVariable);
}

}  // namespace
}  // namespace quorvel::lib
