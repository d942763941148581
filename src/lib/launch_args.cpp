#include "lib/launch_args.hpp"

#include <string_view>

namespace quorvel::lib {

LaunchArgs parse_launch_args(std::span<char* const> argv) {
  LaunchArgs args;
  // argv[0] is the program; an argument anywhere after it counts.
  for (std::size_t i = 1; i < argv.size(); ++i) {
    if (argv[i] == nullptr) continue;
    const std::string_view a = argv[i];
    if (a == "--autostart") args.autostart = true;
    if (a == "--automation") args.automation = true;
  }
  return args;
}

}  // namespace quorvel::lib
