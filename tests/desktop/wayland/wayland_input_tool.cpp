// quorvel-wayland-input: what the desktop tests need done from inside a KWin
// session, where org_kde_kwin_fake_input is offered only to a program whose
// .desktop file asks for it (the compositor fixture writes one for this tool).
//
//   quorvel-wayland-input type TEXT     one key press and release per character
//   quorvel-wayland-input motion DX DY  a relative pointer motion
//   quorvel-wayland-input window TITLE  a small GTK window; prints "mapped" once shown
#include <gtk/gtk.h>
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "wayland/protocols/kde-fake-input-client-protocol.h"

namespace {

struct Globals {
  org_kde_kwin_fake_input* fake_input = nullptr;
  uint32_t version = 0;
};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  auto* g = static_cast<Globals*>(data);
  if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0) {
    g->version = version < 4 ? version : 4;
    g->fake_input = static_cast<org_kde_kwin_fake_input*>(
        wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, g->version));
  }
}
void on_global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {on_global, on_global_remove};

// Evdev key codes of the US layout's letters, digits and space.
int key_code(char c) {
  static const char* rows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static const int first[] = {KEY_1, KEY_Q, KEY_A, KEY_Z};
  if (c == ' ') return KEY_SPACE;
  for (int r = 0; r < 4; ++r) {
    if (const char* at = std::strchr(rows[r], c | 0x20); at && c != '\0') return first[r] + static_cast<int>(at - rows[r]);
  }
  return -1;
}

int fake_input(int argc, char** argv) {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "cannot connect to the Wayland display\n");
    return 2;
  }
  Globals g;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &g);
  wl_display_roundtrip(display);
  if (!g.fake_input) {
    std::fprintf(stderr, "org_kde_kwin_fake_input is not offered to this program\n");
    return 3;
  }
  org_kde_kwin_fake_input_authenticate(g.fake_input, "Quorvel tests", "input for the desktop tests");
  const std::string what = argv[1];
  if (what == "type" && argc == 3) {
    if (g.version < 4) {
      std::fprintf(stderr, "org_kde_kwin_fake_input version %u has no keyboard_key\n", g.version);
      return 3;
    }
    for (const char* c = argv[2]; *c; ++c) {
      const int code = key_code(*c);
      if (code < 0) {
        std::fprintf(stderr, "cannot type '%c'\n", *c);
        return 1;
      }
      org_kde_kwin_fake_input_keyboard_key(g.fake_input, static_cast<uint32_t>(code), 1);
      org_kde_kwin_fake_input_keyboard_key(g.fake_input, static_cast<uint32_t>(code), 0);
    }
  } else if (what == "motion" && argc == 4) {
    org_kde_kwin_fake_input_pointer_motion(g.fake_input, wl_fixed_from_int(std::atoi(argv[2])),
                                           wl_fixed_from_int(std::atoi(argv[3])));
  } else {
    std::fprintf(stderr, "usage: quorvel-wayland-input type TEXT | motion DX DY | window TITLE\n");
    return 1;
  }
  const int rc = wl_display_roundtrip(display) < 0 ? 2 : 0;
  org_kde_kwin_fake_input_destroy(g.fake_input);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return rc;
}

gboolean on_mapped(GtkWidget*, GdkEvent*, gpointer) {
  std::printf("mapped\n");
  std::fflush(stdout);
  return FALSE;
}

int window(const char* title) {
  gtk_init(nullptr, nullptr);
  GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(w), title);
  gtk_window_set_default_size(GTK_WINDOW(w), 320, 200);
  gtk_container_add(GTK_CONTAINER(w), gtk_label_new(title));
  g_signal_connect(w, "map-event", G_CALLBACK(on_mapped), nullptr);
  g_signal_connect(w, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(w);
  gtk_main();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "window") == 0) return window(argv[2]);
  if (argc < 2) {
    std::fprintf(stderr, "usage: quorvel-wayland-input type TEXT | motion DX DY | window TITLE\n");
    return 1;
  }
  return fake_input(argc, argv);
}
