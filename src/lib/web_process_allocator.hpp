#pragma once
// The web process allocates through the system's malloc. WebKit's own
// allocator hands freed pages back to the kernel a fraction of a second after
// each one-second redraw and faults them in again at the next: shown and
// tracking, that churn was about a fifth of what the page cost. WebKit reads
// the switch from the environment its web process inherits. The page is the
// agent's own and the view goes nowhere else, so the hardening that allocator
// gives against hostile web content has nothing to guard here.
#include <gio/gio.h>

#include <string>
#include <vector>

namespace quorvel::lib {

inline constexpr const char* kSystemAllocatorVariable = "Malloc";

// Sets the switch in this process's environment unless the user set it (to
// either value). Call first in main: setenv is unsafe once threads run.
void use_system_allocator_in_web_process();

// This process's environment as `NAME=value` texts, without the switch when
// it was set here: what programs the agent starts, other than its web
// process, should see.
std::vector<std::string> environment_for_other_programs();

// The same for a program the desktop launches on the agent's behalf.
void leave_switch_out_of(GAppLaunchContext* context);

}  // namespace quorvel::lib
