#pragma once
// A real headless Wayland compositor for one test: sway (wlroots) or KWin,
// run as an unprivileged user (compositors refuse or misbehave as root) in a
// private 0700 XDG_RUNTIME_DIR, ended when the object goes.
//
// The root test process connects to socket_path() directly (root passes the
// folder's permissions); programs that must run inside the session (foot,
// wtype, a GTK window, KWin's restricted-protocol clients) run as the session
// user through spawn() and run().
//
// KWin's input injection needs the `quorvel-wayland-input` tool beside the
// test executables (built by tests/desktop/wayland; a test target using
// press_keys or move_pointer on KWin adds
// `add_dependencies(TARGET quorvel-wayland-input)`).
#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_process.hpp"
#include "util/result.hpp"

namespace quorvel::test {

enum class CompositorKind { Sway, KWin };
std::string_view name_of(CompositorKind kind);

struct CompositorOptions {
  CompositorKind kind = CompositorKind::Sway;
  int outputs = 1;        // sway adds the extra ones with `swaymsg create_output`
  bool xwayland = false;  // an X display for X11 clients too
  int width = 1280;       // each output's size (KWin; sway's headless outputs are 1920x1080)
  int height = 720;
};

class WaylandCompositor {
 public:
  // The running compositor, or why it did not come up (a binary missing, the
  // socket or XWayland never ready: the compositor's last log lines follow).
  static Result<std::unique_ptr<WaylandCompositor>, std::string> start(CompositorOptions options = {});
  ~WaylandCompositor();  // stop()
  WaylandCompositor(const WaylandCompositor&) = delete;
  WaylandCompositor& operator=(const WaylandCompositor&) = delete;

  // Ends the compositor's own process (SIGTERM, SIGKILL after a few seconds),
  // waits until it is gone and removes the runtime folder. Idempotent.
  void stop();

  CompositorKind kind() const { return options_.kind; }
  // Absolute, usable as WAYLAND_DISPLAY by this process and the session's.
  const std::string& socket_path() const { return socket_path_; }
  // ":N" when XWayland is on (ready, and this process may connect); else empty.
  const std::string& x_display() const { return x_display_; }
  const std::string& runtime_dir() const { return runtime_dir_; }
  pid_t pid() const { return pid_; }
  // Everything the compositor has logged so far.
  std::string log() const;

  // What a client in this session needs: XDG_RUNTIME_DIR, WAYLAND_DISPLAY,
  // XDG_SESSION_TYPE, XDG_CURRENT_DESKTOP, HOME, and where they exist
  // DISPLAY, XAUTHORITY, SWAYSOCK, DBUS_SESSION_BUS_ADDRESS.
  EnvOverrides env() const;

  // Runs argv as the session user with env() plus `extra` and nothing else
  // of this process's environment: in the background (nullptr when it cannot
  // start; the child ends with the object), or to its end (exit status).
  std::unique_ptr<ChildProcess> spawn(const std::vector<std::string>& argv, const EnvOverrides& extra = {}) const;
  int run(const std::vector<std::string>& argv, const EnvOverrides& extra = {}) const;

  // A native Wayland window titled `title` (foot on sway; a small GTK dialog
  // on KWin, where foot crashes), returned once the compositor shows it.
  Result<std::unique_ptr<ChildProcess>, std::string> open_window(const std::string& title) const;

  // sway only: `swaymsg ARGS...` against this compositor; its output, or an
  // error with the exit status.
  Result<std::string, std::string> swaymsg(const std::vector<std::string>& args) const;

  // Input as a user's: `text` typed (sway: wtype; KWin: org_kde_kwin_fake_input,
  // one key press per character, letters and digits only), and a relative
  // pointer motion (sway: `seat - cursor move`; KWin: fake input).
  Status<std::string> type_text(const std::string& text) const;
  Status<std::string> move_pointer(int dx, int dy) const;

  // The interface names of the globals this process sees, one entry per
  // global (two outputs: "wl_output" twice); empty when it cannot connect.
  std::vector<std::string> globals() const;

 private:
  explicit WaylandCompositor(CompositorOptions options) : options_(options) {}
  Status<std::string> launch();
  Status<std::string> wait_until_ready();
  Status<std::string> add_outputs();

  CompositorOptions options_;
  std::string runtime_dir_;
  std::string home_;
  std::string socket_path_;
  std::string x_display_;
  std::string swaysock_;
  std::string input_tool_;  // KWin: the fake-input tool's copy its .desktop file names
  EnvOverrides session_env_;
  std::unique_ptr<ChildProcess> runner_;  // runuser, the compositor's parent
  pid_t pid_ = -1;
};

}  // namespace quorvel::test
