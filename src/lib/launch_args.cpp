#include "lib/launch_args.hpp"

#include <string_view>

namespace quorvel::lib {

bool automation_built() {
#ifdef QUORVEL_AUTOMATION
  return true;
#else
  return false;
#endif
}

LaunchArgs parse_launch_args(std::span<char* const> argv, bool automation_allowed) {
  LaunchArgs args;
  // argv[0] is the program; an argument anywhere after it counts.
  for (std::size_t i = 1; i < argv.size(); ++i) {
    if (argv[i] == nullptr) continue;
    const std::string_view a = argv[i];
    if (a == "--autostart") args.autostart = true;
    if (a == "--automation") {
      args.automation = automation_allowed;
      args.automation_refused = !automation_allowed;
    }
  }
  return args;
}

}  // namespace quorvel::lib
