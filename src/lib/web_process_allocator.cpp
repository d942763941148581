#include "lib/web_process_allocator.hpp"

#include <cstdlib>
#include <string_view>

extern char** environ;

namespace quorvel::lib {
namespace {

// Written once in main before any thread starts; read-only afterwards.
bool g_switch_is_ours = false;

}  // namespace

void use_system_allocator_in_web_process() {
  if (std::getenv(kSystemAllocatorVariable) != nullptr) return;
  g_switch_is_ours = ::setenv(kSystemAllocatorVariable, "1", 0) == 0;
}

std::vector<std::string> environment_for_other_programs() {
  const std::string ours = std::string(kSystemAllocatorVariable) + "=";
  std::vector<std::string> out;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    if (g_switch_is_ours && text.starts_with(ours)) continue;
    out.emplace_back(text);
  }
  return out;
}

void leave_switch_out_of(GAppLaunchContext* context) {
  if (g_switch_is_ours) g_app_launch_context_unsetenv(context, kSystemAllocatorVariable);
}

}  // namespace quorvel::lib
