#include "shell_bus.hpp"

namespace quorvel::test {
namespace {

constexpr const char* kRemoteDesktop = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kRemoteSession = "org.gnome.Mutter.RemoteDesktop.Session";
constexpr const char* kTestName = "com.pembra.Quorvel.ShellTest";
constexpr const char* kTestPath = "/com/pembra/Quorvel/ShellTest";

}  // namespace

ShellBus::ShellBus(const std::string& address) {
  const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  GError* error = nullptr;
  bus_ = g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, &error);
  if (error != nullptr) error_ = error->message;
  g_clear_error(&error);
}

ShellBus::~ShellBus() {
  if (bus_ == nullptr) return;
  g_dbus_connection_close_sync(bus_, nullptr, nullptr);
  g_object_unref(bus_);
}

std::optional<GVariant*> ShellBus::call(const char* name, const char* path, const char* interface, const char* method,
                                        GVariant* args) {
  if (bus_ == nullptr) return std::nullopt;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus_, name, path, interface, method, args, nullptr,
                                                G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, &error);
  if (reply == nullptr) {
    error_ = error != nullptr ? error->message : "no reply";
    g_clear_error(&error);
    return std::nullopt;
  }
  return reply;
}

bool ShellBus::hide_overview() {
  auto reply = call(kTestName, kTestPath, kTestName, "HideOverview");
  if (reply) g_variant_unref(*reply);
  return reply.has_value();
}

bool ShellBus::activate_pid(std::uint32_t pid) {
  auto reply = call(kTestName, kTestPath, kTestName, "ActivatePid", g_variant_new("(u)", pid));
  if (!reply) return false;
  gboolean found = FALSE;
  g_variant_get(*reply, "(b)", &found);
  g_variant_unref(*reply);
  return found != FALSE;
}

bool ShellBus::remote_session() {
  if (!session_path_.empty()) return true;
  auto created = call(kRemoteDesktop, "/org/gnome/Mutter/RemoteDesktop", kRemoteDesktop, "CreateSession");
  if (!created) return false;
  const gchar* path = nullptr;
  g_variant_get(*created, "(&o)", &path);
  session_path_ = path;
  g_variant_unref(*created);
  auto started = call(kRemoteDesktop, session_path_.c_str(), kRemoteSession, "Start");
  if (started) g_variant_unref(*started);
  return started.has_value();
}

bool ShellBus::notify(const char* method, GVariant* args) {
  if (!remote_session()) {
    g_variant_unref(g_variant_ref_sink(args));
    return false;
  }
  auto reply = call(kRemoteDesktop, session_path_.c_str(), kRemoteSession, method, args);
  if (reply) g_variant_unref(*reply);
  return reply.has_value();
}

bool ShellBus::press_key(std::uint32_t evdev_keycode) {
  return notify("NotifyKeyboardKeycode", g_variant_new("(ub)", evdev_keycode, TRUE)) &&
         notify("NotifyKeyboardKeycode", g_variant_new("(ub)", evdev_keycode, FALSE));
}

bool ShellBus::click(std::int32_t evdev_button) {
  return notify("NotifyPointerButton", g_variant_new("(ib)", evdev_button, TRUE)) &&
         notify("NotifyPointerButton", g_variant_new("(ib)", evdev_button, FALSE));
}

bool ShellBus::move_pointer(double dx, double dy) {
  return notify("NotifyPointerMotionRelative", g_variant_new("(dd)", dx, dy));
}

}  // namespace quorvel::test
