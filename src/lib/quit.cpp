#include "lib/quit.hpp"

#include <glib-unix.h>

#include <csignal>

#include "util/log.hpp"

namespace quorvel::lib {
namespace {

bool g_quit_requested = false;
GApplication* g_running = nullptr;

gboolean on_signal(gpointer name) {
  log::info(log::shell(), "received {}, quitting", static_cast<const char*>(name));
  request_quit();
  return G_SOURCE_CONTINUE;
}

}  // namespace

void request_quit() {
  if (g_quit_requested) return;
  g_quit_requested = true;
  // A signal can be dispatched while start-up iterates the main context,
  // before the loop runs; the flag then keeps the loop from starting.
  if (g_running != nullptr) g_application_quit(g_running);
}

int run_main_loop(GApplication* app, int argc, char** argv) {
  // Signal sources dispatch only on this thread, inside the loop: nothing can
  // slip in between this check and the loop.
  if (g_quit_requested) return 0;
  g_running = app;
  const int status = g_application_run(app, argc, argv);
  g_running = nullptr;
  return status;
}

void quit_on_signals() {
  g_unix_signal_add(SIGINT, on_signal, const_cast<char*>("SIGINT"));
  g_unix_signal_add(SIGTERM, on_signal, const_cast<char*>("SIGTERM"));
}

}  // namespace quorvel::lib
