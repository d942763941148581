#pragma once
// A desktop's tray host as the agent meets it on the session bus: a
// StatusNotifierWatcher that takes registrations, and a client of the
// registered item's menu (com.canonical.dbusmenu).
#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::test {

struct MenuEntry {
  int id = 0;
  std::string type;   // "separator" or empty
  std::string label;
  bool enabled = true;
};

class StatusNotifierWatcher {
 public:
  // Owns org.kde.StatusNotifierWatcher on the session bus of this process.
  StatusNotifierWatcher();
  ~StatusNotifierWatcher();
  StatusNotifierWatcher(const StatusNotifierWatcher&) = delete;
  StatusNotifierWatcher& operator=(const StatusNotifierWatcher&) = delete;

  bool owned() const { return owned_; }

  // Serves the bus until `done` holds or the time is up; whether it held.
  bool serve_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

  // The first item registered: its bus name and object path.
  std::optional<std::pair<std::string, std::string>> item() const;

  // A property of the item's org.kde.StatusNotifierItem interface.
  GVariant* item_property(const char* name);

  // The top level of the item's menu.
  std::vector<MenuEntry> menu();
  // Sends "clicked" for a menu entry, as a host does when the user picks it.
  bool click(int id);

 private:
  static void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                      GVariant* params, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                          GError**, gpointer self);
  GVariant* call(const std::string& path, const char* iface, const char* method, GVariant* params);
  std::string menu_path();

  GMainContext* context_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  guint object_ = 0;
  bool owned_ = false;
  std::vector<std::pair<std::string, std::string>> items_;
};

}  // namespace quorvel::test
