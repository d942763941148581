#pragma once
// The app and its web process allocate through the system's malloc. WebKit's
// own allocator hands freed pages back to the kernel a fraction of a second
// after each one-second redraw and faults them in again at the next: shown
// and tracking, that churn was about a fifth of what the page cost, and its
// scavenger thread kept the main process busy too. WebKit reads the switch
// from the environment, which system_allocator_switch sets before WebKit
// starts, and the web process inherits it. The page is the agent's own and
// the view goes nowhere else, so the hardening that allocator gives against
// hostile web content has nothing to guard here.
#include <gio/gio.h>

#include <string>
#include <vector>

#include "lib/system_allocator_switch.hpp"

namespace quorvel::lib {

// This process's environment as `NAME=value` texts, without the switch when
// this process set it: what programs the agent starts, other than its web
// process, should see.
std::vector<std::string> environment_for_other_programs();

// The same for a program the desktop launches on the agent's behalf.
void leave_switch_out_of(GAppLaunchContext* context);

}  // namespace quorvel::lib
