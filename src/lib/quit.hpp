#pragma once
// Ending the application: once, from the tray, a signal, the driver or the
// end of the desktop session; the exit handler runs after the loop.
#include <gio/gio.h>

namespace quorvel::lib {

// Asks the main loop to end. Main thread only. A request made before the
// loop runs is kept: run_main_loop then returns at once.
void request_quit();

// Runs the application's loop (the primary instance's) until request_quit()
// or until the session manager ends the session; returns its exit status.
int run_main_loop(GApplication* app, int argc, char** argv);

// SIGINT and SIGTERM end the main loop cleanly instead of killing the process.
void quit_on_signals();

}  // namespace quorvel::lib
