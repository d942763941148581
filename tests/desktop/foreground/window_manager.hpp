#pragma once
// A real EWMH window manager (openbox) on a test's X server: it maps, frames
// and focuses windows and keeps _NET_ACTIVE_WINDOW as a desktop session does.
#include <sys/types.h>

#include <memory>
#include <string>

namespace quorvel::test {

class WindowManager {
 public:
  // Null, with the reason on standard error, when openbox does not take the
  // screen within a few seconds. `home` holds whatever it writes.
  static std::unique_ptr<WindowManager> start(const std::string& display, const std::string& home);
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  // A stopped manager answers nothing, so the desktop stays as it was: the
  // way to look at the moment between a change and the manager's reaction.
  void freeze();
  void thaw();

 private:
  explicit WindowManager(pid_t pid) : pid_(pid) {}
  pid_t pid_;
};

}  // namespace quorvel::test
