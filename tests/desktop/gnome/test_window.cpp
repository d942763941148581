// A small GTK window for the GNOME tests:
//   quorvel-gnome-test-window APP_ID TITLE [NEXT_TITLE]
// It prints "shown PID" once the window is mapped, and takes NEXT_TITLE as
// its title on SIGUSR1.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace {

const char* g_title = "";
const char* g_next_title = "";

gboolean on_usr1(gpointer window) {
  gtk_window_set_title(GTK_WINDOW(window), g_next_title);
  return G_SOURCE_CONTINUE;
}

gboolean on_map(GtkWidget*, GdkEvent*, gpointer) {
  std::printf("shown %d\n", static_cast<int>(getpid()));
  std::fflush(stdout);
  return FALSE;
}

void on_activate(GtkApplication* app, gpointer) {
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_title(GTK_WINDOW(window), g_title);
  gtk_window_set_default_size(GTK_WINDOW(window), 320, 200);
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), nullptr);
  g_unix_signal_add(SIGUSR1, on_usr1, window);
  gtk_widget_show_all(window);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s APP_ID TITLE [NEXT_TITLE]\n", argv[0]);
    return 2;
  }
  g_title = argv[2];
  g_next_title = argc > 3 ? argv[3] : argv[2];
  GtkApplication* app = gtk_application_new(argv[1], G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), nullptr);
  char* args[] = {argv[0], nullptr};
  const int status = g_application_run(G_APPLICATION(app), 1, args);
  g_object_unref(app);
  return status;
}
