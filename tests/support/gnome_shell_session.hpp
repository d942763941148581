#pragma once
// A real headless GNOME Shell for one test: two virtual monitors, run as an
// unprivileged user (the compositor refuses root) with its own runtime
// folder, session bus and system bus, and the given extensions installed and
// enabled before it starts. The test (root) may talk to its session bus.
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "util/result.hpp"

namespace quorvel::test {

struct GnomeShellOptions {
  // Folders named after their extension's UUID, copied into the user's
  // extensions folder and listed in org.gnome.shell enabled-extensions.
  std::vector<std::string> extensions;
  // Session-bus names to wait for beyond the shell's own, such as the
  // extensions' (they come up a little after the shell).
  std::vector<std::string> bus_names;
  // False: only the session bus, with no shell on it.
  bool shell = true;
  // The desktop portal with GNOME's backends (xdg-desktop-portal-gnome, and
  // the shell's own Access dialog), activated on demand on the session bus.
  bool portal = false;
};

class GnomeShellSession {
 public:
  // The error says which step failed, with the end of the shell's log.
  static Result<std::unique_ptr<GnomeShellSession>, std::string> start(const GnomeShellOptions& options);
  ~GnomeShellSession();
  GnomeShellSession(const GnomeShellSession&) = delete;
  GnomeShellSession& operator=(const GnomeShellSession&) = delete;

  const std::string& bus_address() const { return session_bus_; }
  // What a Wayland client of this shell needs: display, runtime folder, bus.
  EnvOverrides client_env() const;
  // The last lines of the shell's standard error, for failure messages.
  std::string log_tail() const;
  // The test user's home, where GNOME saves its screenshots.
  std::string home() const { return dir_ + "/home"; }
  // The absolute path of the shell's Wayland socket.
  std::string wayland_socket() const { return dir_ + "/runtime/" + wayland_display_; }
  // Answers GNOME's "Allow Applications to Take Screenshots?" for programs
  // outside a sandbox ahead of time, as the user would: "yes" or "no".
  Status<std::string> set_screenshot_permission(const std::string& answer) const;
  // Runs a program as the session's user, in its environment, and returns
  // what it printed (standard output and error), or why it did not run.
  Result<std::string, std::string> run_as_user(const std::vector<std::string>& argv) const;

 private:
  GnomeShellSession() = default;
  std::string dir_;
  std::string session_bus_;
  std::string system_bus_;
  std::string wayland_display_;
  std::vector<std::string> env_;
  pid_t shell_ = -1;
  pid_t session_daemon_ = -1;
  pid_t system_daemon_ = -1;
};

}  // namespace quorvel::test
