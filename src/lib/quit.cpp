#include "lib/quit.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

#include "util/log.hpp"

namespace quorvel::lib {
namespace {

bool g_quit_requested = false;

gboolean on_signal(gpointer name) {
  log::info(log::shell(), "received {}, quitting", static_cast<const char*>(name));
  request_quit();
  return G_SOURCE_CONTINUE;
}

}  // namespace

void request_quit() {
  if (g_quit_requested) return;
  g_quit_requested = true;
  // A signal can be dispatched while start-up iterates the main context, before
  // the loop runs; gtk_main_quit would then be lost, so the flag alone decides.
  if (gtk_main_level() > 0) gtk_main_quit();
}

void run_main_loop() {
  // Signal sources dispatch only on this thread, inside the loop: nothing can
  // slip in between this check and gtk_main.
  if (!g_quit_requested) gtk_main();
}

void quit_on_signals() {
  g_unix_signal_add(SIGINT, on_signal, const_cast<char*>("SIGINT"));
  g_unix_signal_add(SIGTERM, on_signal, const_cast<char*>("SIGTERM"));
}

}  // namespace quorvel::lib
