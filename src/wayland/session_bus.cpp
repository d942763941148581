#include "wayland/session_bus.hpp"

namespace quorvel::wayland {

std::string dbus_error_text(GError* error) {
  if (error == nullptr) return "unknown error";
  g_dbus_error_strip_remote_error(error);
  return error->message;
}

GDBusConnection* connect_private_session_bus(const std::string& address, std::string& failure) {
  GError* error = nullptr;
  std::string where = address;
  if (where.empty()) {
    gchar* found = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (found == nullptr) {
      failure = "no session bus: " + dbus_error_text(error);
      g_clear_error(&error);
      return nullptr;
    }
    where = found;
    g_free(found);
  }
  const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(where.c_str(), flags, nullptr, nullptr, &error);
  if (bus == nullptr) failure = "cannot connect to the session bus: " + dbus_error_text(error);
  g_clear_error(&error);
  return bus;
}

}  // namespace quorvel::wayland
