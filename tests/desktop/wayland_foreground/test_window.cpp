// A small GTK window for the compositor tests: `test_window APP_ID TITLE
// [TITLE_FILE]`. Prints "shown" once mapped, and takes TITLE_FILE's text as
// its title whenever that changes (the session's programs have no input the
// test could write to).
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

namespace {

struct Retitle {
  GtkWindow* window;
  std::string file;
  std::string last;
};

gboolean on_map(GtkWidget*, GdkEvent*, gpointer) {
  std::puts("shown");
  std::fflush(stdout);
  return FALSE;
}

gboolean check_title(gpointer data) {
  auto* r = static_cast<Retitle*>(data);
  gchar* text = nullptr;
  if (g_file_get_contents(r->file.c_str(), &text, nullptr, nullptr)) {
    if (r->last != text) {
      r->last = text;
      gtk_window_set_title(r->window, text);
    }
    g_free(text);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s APP_ID TITLE [TITLE_FILE]\n", argv[0]);
    return 2;
  }
  // GTK gives a window without a GtkApplication the program name as app id
  // (Wayland) and WM_CLASS (X11).
  g_set_prgname(argv[1]);
  gtk_init(nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), argv[2]);
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 120);
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  Retitle retitle{GTK_WINDOW(window), argc == 4 ? argv[3] : "", ""};
  if (!retitle.file.empty()) g_timeout_add(50, check_title, &retitle);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
