// A stand-in for the desktop portal's Screenshot service, for tests on a
// private session bus. Usage:
//   fake_screenshot_portal --mode ok|deny|silent|impostor|uri --dir DIR [--uri URI]
//                          [--width W --height H --rgb RRGGBB]
// Prints "ready" once it owns org.freedesktop.portal.Desktop. "ok" writes a
// PNG of one colour into DIR and answers with its URI, "deny" answers with
// response 1, "silent" never answers, "uri" answers with the given URI.
// "impostor" first has a second bus connection of its own send a Response
// with DIR/impostor.png (red) to the request's path, then answers as "ok"
// 100 ms after the method returned. A request that is interactive or has no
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
  std::string uri;
  int served = 0;
};

struct LateAnswer {
  GDBusConnection* conn;
  std::string to;
  std::string path;
  std::string uri;
};

constexpr const char* kIntrospection =
    "<node><interface name='org.freedesktop.portal.Screenshot'>"
    "<method name='Screenshot'><arg type='s' name='parent_window' direction='in'/>"
    "<arg type='a{sv}' name='options' direction='in'/><arg type='o' name='handle' direction='out'/></method>"
    "</interface></node>";

std::string write_png(Settings& s, unsigned rgb, const std::string& name) {
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, s.width, s.height);
  gdk_pixbuf_fill(pb, (rgb << 8) | 0xff);
  const std::string path = s.dir + "/" + name;
  gdk_pixbuf_save(pb, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pb);
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = uri;
  g_free(uri);
  return out;
}

std::string write_png(Settings& s) { return write_png(s, s.rgb, "screenshot-" + std::to_string(++s.served) + ".png"); }

void send_response(GDBusConnection* conn, const std::string& to, const std::string& path, guint32 response,
                   const std::string& uri) {
  GVariantBuilder results;
  g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
  if (!uri.empty()) g_variant_builder_add(&results, "{sv}", "uri", g_variant_new_string(uri.c_str()));
  g_dbus_connection_emit_signal(conn, to.c_str(), path.c_str(), "org.freedesktop.portal.Request", "Response",
                                g_variant_new("(ua{sv})", response, &results), nullptr);
  g_dbus_connection_flush_sync(conn, nullptr, nullptr);
}

// Someone else on the bus, answering first.
void send_as_impostor(Settings& s, const std::string& to, const std::string& path) {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  GDBusConnection* other = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
  if (!other) return;
  send_response(other, to, path, 0, write_png(s, 0xff0000, "impostor.png"));
  g_dbus_connection_close_sync(other, nullptr, nullptr);
  g_object_unref(other);
}

gboolean answer_late(gpointer data) {
  auto* late = static_cast<LateAnswer*>(data);
  send_response(late->conn, late->to, late->path, 0, late->uri);
  delete late;
  return G_SOURCE_REMOVE;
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
  } else if (s->mode == "uri") {
    g_variant_builder_add(&results, "{sv}", "uri", g_variant_new_string(s->uri.c_str()));
  } else if (s->mode == "impostor") {
    g_variant_builder_clear(&results);
    send_as_impostor(*s, sender, path);
    g_timeout_add(100, answer_late, new LateAnswer{conn, sender, path, write_png(*s)});
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
    return;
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
    else if (key == "--uri") s.uri = value;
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
