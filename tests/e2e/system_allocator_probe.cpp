// Reports, linked as the app is, which allocator WebKit took and what the
// programs the agent starts would inherit. One `name=value` line each.
#include <jsc/jsc.h>
#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "lib/system_allocator.hpp"
#include "lib/system_allocator_switch.hpp"

namespace {

std::string value_in(const std::vector<std::string>& environment, const std::string& name) {
  for (const auto& entry : environment) {
    if (entry.starts_with(name + "=")) return entry.substr(name.size() + 1);
  }
  return "(none)";
}

std::vector<std::string> launch_environment() {
  GAppLaunchContext* context = g_app_launch_context_new();
  quorvel::lib::leave_switch_out_of(context);
  std::vector<std::string> out;
  char** environment = g_app_launch_context_get_environment(context);
  for (char** e = environment; *e != nullptr; ++e) out.emplace_back(*e);
  g_strfreev(environment);
  g_object_unref(context);
  return out;
}

// A 4 MiB string lands in glibc's heap (as one mapped block) only when WebKit
// allocates through the system's malloc; its own allocator leaves glibc alone.
bool webkit_uses_system_malloc() {
  JSCContext* context = jsc_context_new();
  const struct mallinfo2 before = mallinfo2();
  JSCValue* value = jsc_context_evaluate(context, "globalThis.big = 'x'.repeat(1 << 22); big.length", -1);
  const struct mallinfo2 after = mallinfo2();
  const bool system = after.hblkhd >= before.hblkhd + (std::size_t{1} << 22);
  g_object_unref(value);
  g_object_unref(context);
  return system;
}

}  // namespace

int main() {
  std::printf("allocator=%s\n", webkit_uses_system_malloc() ? "system" : "webkit");
  std::printf("ours=%d\n", quorvel_system_allocator_switch_is_ours() ? 1 : 0);
  const auto others = quorvel::lib::environment_for_other_programs();
  const auto launched = launch_environment();
  std::printf("others=%s\n", value_in(others, quorvel::lib::kSystemAllocatorVariable).c_str());
  std::printf("launch=%s\n", value_in(launched, quorvel::lib::kSystemAllocatorVariable).c_str());
  std::printf("kept=%s,%s\n", value_in(others, "QUORVEL_TEST_KEPT").c_str(),
              value_in(launched, "QUORVEL_TEST_KEPT").c_str());
  return 0;
}
