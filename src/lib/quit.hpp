#pragma once
// Ending the main loop: once, from a signal, the driver, or later the tray.

namespace quorvel::lib {

// Asks the main loop to end; the exit handler runs after it. Main thread only.
// A request made before the loop runs is kept: run_main_loop then returns at once.
void request_quit();

// Runs the main loop until request_quit().
void run_main_loop();

// SIGINT and SIGTERM end the main loop cleanly instead of killing the process.
void quit_on_signals();

}  // namespace quorvel::lib
