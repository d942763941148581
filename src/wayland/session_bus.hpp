#pragma once
// A private connection to the session bus, for a thread that follows
// signals in its own main context: nobody else's closing or signals reach it.
#include <gio/gio.h>

#include <string>

namespace quorvel::wayland {

// `address` empty: the session's bus. nullptr with `failure` set when none
// can be reached.
GDBusConnection* connect_private_session_bus(const std::string& address, std::string& failure);

// The remote error's own text, without GIO's D-Bus prefix.
std::string dbus_error_text(GError* error);

}  // namespace quorvel::wayland
