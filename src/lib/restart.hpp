#pragma once
// Starting the new agent after an update: the main loop ends as for a quit
// (so the exit handler runs), and the process then becomes the new file.
#include <filesystem>

namespace quorvel::lib {

// Remembers `appimage` and asks the main loop to end. Any thread.
void request_restart(std::filesystem::path appimage);

// After the main loop and the exit handler: when a restart was asked for,
// replaces the process with the new file, given the same arguments and
// the environment the agent was started with. Returns
// only when none was asked for or the exec failed (which is logged).
void exec_pending_restart(char** argv);

}  // namespace quorvel::lib
