#pragma once
// The test's own calls on a GNOME Shell session bus: the test helper
// extension (leave the overview, bring a window to the front), the Quorvel
// extension's raw answers, and input injected through Mutter's RemoteDesktop.
#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>

namespace quorvel::test {

inline constexpr const char* kQuorvelExtensionUuid = "quorvel@pembra.com";
inline constexpr const char* kTestExtensionUuid = "quorvel-test@pembra.com";

class ShellBus {
 public:
  explicit ShellBus(const std::string& address);
  ~ShellBus();
  ShellBus(const ShellBus&) = delete;
  ShellBus& operator=(const ShellBus&) = delete;

  bool connected() const { return bus_ != nullptr; }
  GDBusConnection* connection() const { return bus_; }

  // Calls a method; the reply, or nullopt with the error in last_error().
  std::optional<GVariant*> call(const char* name, const char* path, const char* interface, const char* method,
                                GVariant* args = nullptr);
  const std::string& last_error() const { return error_; }

  bool hide_overview();
  bool activate_pid(std::uint32_t pid);

  // RemoteDesktop: a session of this connection, started on first use.
  bool press_key(std::uint32_t evdev_keycode);
  bool click(std::int32_t evdev_button);
  bool move_pointer(double dx, double dy);

 private:
  bool remote_session();
  bool notify(const char* method, GVariant* args);
  GDBusConnection* bus_ = nullptr;
  std::string session_path_;
  std::string error_;
};

}  // namespace quorvel::test
