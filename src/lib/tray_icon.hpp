#pragma once
// The agent's icon in the desktop's tray: on a StatusNotifierItem host
// through Ayatana AppIndicator, and where the desktop has none, a GTK status
// icon (left click shows the window, right click opens the menu).
#include <gio/gio.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "commands/tray_menu.hpp"
#include "util/result.hpp"

namespace quorvel::lib {

inline constexpr const char* kTrayId = "quorvel";

struct TrayActions {
  // Called on the main thread; must hand its work to another thread.
  std::function<void()> toggle;
};

// Whether the user can see the icon now: on a StatusNotifierItem host, or
// as a status icon embedded in a notification area. Main thread.
bool tray_icon_shown();

class TrayIcon {
 public:
  // Builds the icon and its menu with their texts at creation. Main thread.
  // `page` holds the application icon the tray and the window show.
  static Result<std::shared_ptr<TrayIcon>, std::string> create(GResource* page, TrayActions actions);

  // Shows `menu` and returns once the main thread has applied it (at most a
  // second: after the loop has ended nothing applies it). Any thread.
  void push(const commands::TrayMenu& menu);

  // No push waits after this; the widgets go. Main thread, after the loop.
  void destroy();

  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  struct Widgets;

 private:
  TrayIcon() = default;
  void apply(const commands::TrayMenu& menu);

  std::unique_ptr<Widgets> widgets_;
  TrayActions actions_;
  std::atomic<bool> closed_{false};
};

}  // namespace quorvel::lib
