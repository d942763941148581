#pragma once
// The window in front on GNOME (Wayland), as our GNOME Shell extension
// reports it on the session bus (com.pembra.Quorvel.Shell): GNOME itself
// tells no client. Kept current from the extension's FocusChanged signal on
// a thread of its own, so reading it never waits for the bus.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/host.hpp"
#include "util/result.hpp"

namespace quorvel::host {

inline constexpr const char* kShellExtensionBusName = "com.pembra.Quorvel.Shell";

// What the extension reports, before our naming rules.
struct ShellFocus {
  std::string app_id;  // empty: unknown
  std::string title;
  std::uint32_t pid = 0;  // 0: unknown
};

// Titles and app ids as on X11 (trimmed, cut); our own window reads as "Quorvel".
engine::ForegroundWindow foreground_of(const ShellFocus& focus, std::uint32_t own_pid);

class GnomeForeground {
 public:
  // `bus_address` empty: the session bus. The error says when the extension
  // is missing or disabled, and how to turn it on.
  static Result<std::unique_ptr<GnomeForeground>, std::string> connect(std::string bus_address = {});
  ~GnomeForeground();
  GnomeForeground(const GnomeForeground&) = delete;
  GnomeForeground& operator=(const GnomeForeground&) = delete;

  // Nothing in front while the extension is off the bus (the lock screen
  // disables extensions); it comes back with the extension.
  engine::ForegroundWindow current() const;

 private:
  struct Listener;
  explicit GnomeForeground(std::unique_ptr<Listener> listener);
  std::unique_ptr<Listener> listener_;
};

}  // namespace quorvel::host
