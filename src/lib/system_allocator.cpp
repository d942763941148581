#include "lib/system_allocator.hpp"

#include <string_view>

#include "lib/system_allocator_switch.hpp"

extern char** environ;

namespace quorvel::lib {

std::vector<std::string> environment_for_other_programs() {
  const bool ours = quorvel_system_allocator_switch_is_ours();
  const std::string entry = std::string(kSystemAllocatorVariable) + "=";
  std::vector<std::string> out;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view text(*e);
    if (ours && text.starts_with(entry)) continue;
    out.emplace_back(text);
  }
  return out;
}

void leave_switch_out_of(GAppLaunchContext* context) {
  if (quorvel_system_allocator_switch_is_ours()) g_app_launch_context_unsetenv(context, kSystemAllocatorVariable);
}

}  // namespace quorvel::lib
