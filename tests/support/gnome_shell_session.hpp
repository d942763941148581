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

 private:
  GnomeShellSession() = default;
  std::string dir_;
  std::string session_bus_;
  std::string system_bus_;
  std::string wayland_display_;
  pid_t shell_ = -1;
  pid_t session_daemon_ = -1;
  pid_t system_daemon_ = -1;
};

}  // namespace quorvel::test
