#pragma once
// The whole life of the app on the main thread: window, setup, event loop,
// exit handler.
#include <gio/gio.h>

namespace quorvel::lib {

// `page` holds the embedded page assets. Returns the process exit status.
int run_app(int argc, char** argv, GResource* page);

}  // namespace quorvel::lib
