#include "lib/quit.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

#include "util/log.hpp"

namespace quorvel::lib {
namespace {

bool g_quit_requested = false;

gboolean on_signal(gpointer name) {
  log::shell().info("received {}, quitting", static_cast<const char*>(name));
  request_quit();
  return G_SOURCE_CONTINUE;
}

}  // namespace

void request_quit() {
  // gtk_main_quit outside a running loop only warns; a second request is moot.
  if (g_quit_requested || gtk_main_level() == 0) return;
  g_quit_requested = true;
  gtk_main_quit();
}

void quit_on_signals() {
  g_unix_signal_add(SIGINT, on_signal, const_cast<char*>("SIGINT"));
  g_unix_signal_add(SIGTERM, on_signal, const_cast<char*>("SIGTERM"));
}

}  // namespace quorvel::lib
