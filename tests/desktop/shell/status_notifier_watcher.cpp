#include "status_notifier_watcher.hpp"

namespace quorvel::test {
namespace {

constexpr const char* kIntrospection = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

std::string string_or_empty(GVariant* dict, const char* key) {
  const gchar* text = nullptr;
  return g_variant_lookup(dict, key, "&s", &text) ? text : "";
}

}  // namespace

StatusNotifierWatcher::StatusNotifierWatcher() {
  context_ = g_main_context_new();
  g_main_context_push_thread_default(context_);
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus_ == nullptr) return;
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable = {on_call, on_get, nullptr, {}};
  object_ = g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", info->interfaces[0], &vtable, this,
                                              nullptr, nullptr);
  g_dbus_node_info_unref(info);
  GVariant* reply = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", kWatcherName, 4u /* do not queue */),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply != nullptr) {
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    owned_ = result == 1;  // primary owner
    g_variant_unref(reply);
  }
}

StatusNotifierWatcher::~StatusNotifierWatcher() {
  if (bus_ != nullptr) {
    if (object_ != 0) g_dbus_connection_unregister_object(bus_, object_);
    g_object_unref(bus_);
  }
  g_main_context_pop_thread_default(context_);
  g_main_context_unref(context_);
}

void StatusNotifierWatcher::on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                                    const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
                                    gpointer self) {
  auto* w = static_cast<StatusNotifierWatcher*>(self);
  if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
    const gchar* service = nullptr;
    g_variant_get(params, "(&s)", &service);
    // An item names itself by object path (on the sender) or by bus name.
    const std::string s = service;
    if (s.rfind('/', 0) == 0) {
      w->items_.emplace_back(sender, s);
    } else {
      w->items_.emplace_back(s, "/StatusNotifierItem");
    }
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* StatusNotifierWatcher::on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                        const gchar* property, GError**, gpointer self) {
  auto* w = static_cast<StatusNotifierWatcher*>(self);
  if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
  if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  GVariantBuilder names;
  g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
  for (const auto& [name, path] : w->items_) g_variant_builder_add(&names, "s", (name + path).c_str());
  return g_variant_builder_end(&names);
}

bool StatusNotifierWatcher::serve_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_usleep(20'000);
  }
  return true;
}

std::optional<std::pair<std::string, std::string>> StatusNotifierWatcher::item() const {
  if (items_.empty()) return std::nullopt;
  return items_.front();
}

GVariant* StatusNotifierWatcher::call(const std::string& path, const char* iface, const char* method,
                                      GVariant* params) {
  const auto it = item();
  if (!it) return nullptr;
  // Async with the context served: the agent may call back into us meanwhile.
  GVariant* reply = nullptr;
  bool finished = false;
  struct Wait {
    GVariant** reply;
    bool* finished;
  } wait{&reply, &finished};
  g_dbus_connection_call(
      bus_, it->first.c_str(), path.c_str(), iface, method, params, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* w = static_cast<Wait*>(data);
        *w->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        *w->finished = true;
      },
      &wait);
  serve_until([&] { return finished; }, std::chrono::seconds(10));
  return reply;
}

GVariant* StatusNotifierWatcher::item_property(const char* name) {
  const auto it = item();
  if (!it) return nullptr;
  GVariant* reply = call(it->second, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
  if (reply == nullptr) return nullptr;
  GVariant* boxed = nullptr;
  g_variant_get(reply, "(v)", &boxed);
  g_variant_unref(reply);
  return boxed;
}

std::string StatusNotifierWatcher::menu_path() {
  GVariant* path = item_property("Menu");
  if (path == nullptr) return {};
  std::string out = g_variant_get_string(path, nullptr);
  g_variant_unref(path);
  return out;
}

std::vector<MenuEntry> StatusNotifierWatcher::menu() {
  std::vector<MenuEntry> entries;
  const std::string path = menu_path();
  if (path.empty()) return entries;
  const gchar* none[] = {nullptr};
  GVariant* reply = call(path, "com.canonical.dbusmenu", "GetLayout", g_variant_new("(ii^as)", 0, -1, none));
  if (reply == nullptr) return entries;
  GVariant* layout = g_variant_get_child_value(reply, 1);
  GVariant* children = g_variant_get_child_value(layout, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    MenuEntry e;
    GVariant* props = nullptr;
    g_variant_get(child, "(i@a{sv}@av)", &e.id, &props, nullptr);
    e.type = string_or_empty(props, "type");
    e.label = string_or_empty(props, "label");
    gboolean enabled = TRUE;
    if (g_variant_lookup(props, "enabled", "b", &enabled)) e.enabled = enabled;
    gboolean visible = TRUE;
    g_variant_lookup(props, "visible", "b", &visible);
    if (visible) entries.push_back(e);
    g_variant_unref(props);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(layout);
  g_variant_unref(reply);
  return entries;
}

bool StatusNotifierWatcher::click(int id) {
  const std::string path = menu_path();
  if (path.empty()) return false;
  GVariant* reply = call(path, "com.canonical.dbusmenu", "Event",
                         g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
  if (reply == nullptr) return false;
  g_variant_unref(reply);
  return true;
}

}  // namespace quorvel::test
