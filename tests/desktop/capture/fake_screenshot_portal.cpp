// A stand-in for the desktop portal's Screenshot service, for tests on a
// private session bus. Usage:
//   fake_screenshot_portal --mode ok|deny|silent --dir DIR [--width W --height H --rgb RRGGBB]
// Prints "ready" once it owns org.freedesktop.portal.Desktop. "ok" writes a
// PNG of one colour into DIR and answers with its URI, "deny" answers with
// response 1, "silent" never answers. A request that is interactive or has no
// handle_token is answered with response 2. The answer is sent before the
// method returns, as a portal may do: a client must listen first.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Settings {
  std::string mode = "ok";
  std::string dir = "/tmp";
  int width = 64;
  int height = 48;
  unsigned rgb = 0x2080c0;
  int served = 0;
};

constexpr const char* kIntrospection =
    "<node><interface name='org.freedesktop.portal.Screenshot'>"
    "<method name='Screenshot'><arg type='s' name='parent_window' direction='in'/>"
    "<arg type='a{sv}' name='options' direction='in'/><arg type='o' name='handle' direction='out'/></method>"
    "</interface></node>";

std::string write_png(Settings& s) {
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, s.width, s.height);
  gdk_pixbuf_fill(pb, (s.rgb << 8) | 0xff);
  const std::string path = s.dir + "/screenshot-" + std::to_string(++s.served) + ".png";
  gdk_pixbuf_save(pb, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pb);
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = uri;
  g_free(uri);
  return out;
}

void on_call(GDBusConnection* conn, const gchar* sender, const gchar*, const gchar*, const gchar*, GVariant* params,
             GDBusMethodInvocation* invocation, gpointer data) {
  auto* s = static_cast<Settings*>(data);
  const gchar* parent = nullptr;
  GVariant* options = nullptr;
  g_variant_get(params, "(&s@a{sv})", &parent, &options);
  const gchar* token = nullptr;
  gboolean interactive = TRUE;
  const bool has_token = g_variant_lookup(options, "handle_token", "&s", &token);
  const bool has_interactive = g_variant_lookup(options, "interactive", "b", &interactive);

  std::string name = sender + 1;  // without ':'
  for (char& c : name) {
    if (c == '.') c = '_';
  }
  const std::string path =
      "/org/freedesktop/portal/desktop/request/" + name + "/" + (has_token ? token : "fallback");
  g_variant_unref(options);

  guint32 response = 0;
  GVariantBuilder results;
  g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
  if (!has_token || !has_interactive || interactive) {
    response = 2;
  } else if (s->mode == "deny") {
    response = 1;
  } else if (s->mode == "ok") {
    g_variant_builder_add(&results, "{sv}", "uri", g_variant_new_string(write_png(*s).c_str()));
  }
  if (s->mode != "silent" || response == 2) {
    g_dbus_connection_emit_signal(conn, sender, path.c_str(), "org.freedesktop.portal.Request", "Response",
                                  g_variant_new("(ua{sv})", response, &results), nullptr);
  } else {
    g_variant_builder_clear(&results);
  }
  g_dbus_connection_flush_sync(conn, nullptr, nullptr);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
}

void on_name_acquired(GDBusConnection*, const gchar*, gpointer) {
  std::printf("ready\n");
  std::fflush(stdout);
}

void on_name_lost(GDBusConnection*, const gchar*, gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); }

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--mode") s.mode = value;
    else if (key == "--dir") s.dir = value;
    else if (key == "--width") s.width = std::atoi(value.c_str());
    else if (key == "--height") s.height = std::atoi(value.c_str());
    else if (key == "--rgb") s.rgb = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 16));
  }
  GError* error = nullptr;
  GDBusConnection* conn = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!conn) {
    std::fprintf(stderr, "no session bus: %s\n", error->message);
    return 1;
  }
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
  g_dbus_connection_register_object(conn, "/org/freedesktop/portal/desktop", info->interfaces[0], &vtable, &s,
                                    nullptr, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_bus_own_name_on_connection(conn, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
                               on_name_acquired, on_name_lost, loop, nullptr);
  g_main_loop_run(loop);
  return 0;
}
