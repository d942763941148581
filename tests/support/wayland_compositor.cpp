#include "support/wayland_compositor.hpp"

#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "support/test_programs.hpp"

namespace quorvel::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Named, not anonymous: test targets compile this file in a batch with others,
// whose own helpers may have the same names.
namespace compositor_detail {

using Clock = std::chrono::steady_clock;

constexpr const char* kUser = "quorvel-wayland";
constexpr const char* kInputTool = "quorvel-wayland-input";
constexpr auto kReadyLimit = 30s;  // KWin takes about 2 s, more on a loaded machine
constexpr auto kStopLimit = 5s;

struct SessionUser {
  uid_t uid;
  gid_t gid;
};

// The session's user, created the first time (another test may race us to it:
// useradd then says it exists, status 9).
Result<SessionUser, std::string> session_user() {
  if (const passwd* pw = getpwnam(kUser)) return SessionUser{pw->pw_uid, pw->pw_gid};
  const int rc = run_command(
      {"useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent", "--shell", "/usr/sbin/nologin", kUser});
  if (const passwd* pw = getpwnam(kUser)) return SessionUser{pw->pw_uid, pw->pw_gid};
  return Err("cannot create the compositor's user " + std::string(kUser) + " (useradd status " +
             std::to_string(rc) + ")");
}

std::string find_in_path(const std::string& name) {
  const char* path = getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

Status<std::string> require(const std::vector<std::string>& programs) {
  for (const auto& p : programs) {
    if (find_in_path(p).empty()) return Err(p + " is not installed (not found in PATH)");
  }
  return ok_unit;
}

bool write_file(const std::string& path, const std::string& text, mode_t mode = 0644) {
  std::ofstream out(path, std::ios::trunc);
  out << text;
  out.close();
  return out.good() && chmod(path.c_str(), mode) == 0;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string last_lines(const std::string& text, int count) {
  std::size_t pos = text.size();
  while (count-- > 0 && pos > 0) {
    pos = text.rfind('\n', pos - 1);
    if (pos == std::string::npos) return text;
  }
  return text.substr(pos == text.size() ? pos : pos + 1);
}

std::map<std::string, std::string> parse_env(const std::string& text) {
  std::map<std::string, std::string> vars;
  std::stringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) vars[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return vars;
}

bool process_alive(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

// Starts argv as the session user. setpriv switches user and execs without a
// process of its own in between (runuser forks and keeps SIGTERM to itself),
// so the returned child is the program and ending it ends the program.
std::unique_ptr<ChildProcess> start_as_user(const std::vector<std::string>& argv, const EnvOverrides& env) {
  const passwd* pw = getpwnam(kUser);
  if (!pw) return nullptr;
  std::vector<std::string> args = {"setpriv",
                                   "--reuid=" + std::to_string(pw->pw_uid),
                                   "--regid=" + std::to_string(pw->pw_gid),
                                   "--clear-groups",
                                   "--",
                                   "env",
                                   "-i"};
  for (const auto& [name, value] : env) args.push_back(name + "=" + value);
  args.insert(args.end(), argv.begin(), argv.end());
  return ChildProcess::start(args);
}

// Everything a child writes, until it ends or `limit` passes; nullopt when it
// did not end in time.
std::optional<std::pair<int, std::string>> collect(ChildProcess& child, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  std::string out;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    auto line = child.read_line(left);
    if (!line) break;  // end of output (or the time is up; wait_exit tells)
    out += *line + "\n";
  }
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  auto status = child.wait_exit(std::max(left, 100ms));
  if (!status) return std::nullopt;
  return std::make_pair(*status, out);
}

template <typename Predicate>
bool poll_until(Predicate ready, std::chrono::milliseconds limit, std::chrono::milliseconds step = 50ms) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    if (ready()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(step);
  }
}

void on_global(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
  static_cast<std::vector<std::string>*>(data)->push_back(interface);
}
void on_global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {on_global, on_global_remove};

}  // namespace compositor_detail

namespace wlc = compositor_detail;

std::string_view name_of(CompositorKind kind) { return kind == CompositorKind::Sway ? "sway" : "KWin"; }

Result<std::unique_ptr<WaylandCompositor>, std::string> WaylandCompositor::start(CompositorOptions options) {
  std::unique_ptr<WaylandCompositor> c(new WaylandCompositor(options));
  if (auto launched = c->launch(); !launched) return Err(std::move(launched.error()));
  if (auto ready = c->wait_until_ready(); !ready) {
    std::string why = std::move(ready.error());
    why += "\n--- " + std::string(name_of(options.kind)) + " log ---\n" + wlc::last_lines(c->log(), 20);
    return Err(std::move(why));
  }
  if (auto outputs = c->add_outputs(); !outputs) return Err(std::move(outputs.error()));
  return c;
}

Status<std::string> WaylandCompositor::launch() {
  const bool sway = options_.kind == CompositorKind::Sway;
  std::vector<std::string> needed = sway ? std::vector<std::string>{"sway", "swaymsg", "setpriv"}
                                         : std::vector<std::string>{"kwin_wayland", "dbus-run-session", "setpriv"};
  if (options_.xwayland) needed.insert(needed.end(), {"Xwayland", "xhost"});
  if (auto found = wlc::require(needed); !found) return found;
  auto user = wlc::session_user();
  if (!user) return Err(std::move(user.error()));

  char dir_template[] = "/tmp/quorvel-wayland-XXXXXX";
  if (!mkdtemp(dir_template)) return Err(std::string("cannot make a runtime folder: ") + strerror(errno));
  runtime_dir_ = dir_template;
  home_ = runtime_dir_ + "/home";
  const std::string dir = runtime_dir_;

  // ready.sh runs inside the session once it is up: it lets this (root)
  // process onto XWayland and leaves the session's environment behind.
  const std::string ready_script =
      "[ -n \"$DISPLAY\" ] && { xhost +si:localuser:root >/dev/null 2>&1 || exit 1; }\n"
      "env >" + dir + "/session.env.tmp && mv " + dir + "/session.env.tmp " + dir + "/session.env\n";
  std::string launch_script = "exec >" + dir + "/compositor.log 2>&1\n";
  EnvOverrides env = {{"PATH", "/usr/local/bin:/usr/bin:/bin"},
                      {"HOME", home_},
                      {"USER", wlc::kUser},
                      {"LOGNAME", wlc::kUser},
                      {"LANG", "C.UTF-8"},
                      {"XDG_RUNTIME_DIR", dir},
                      {"XDG_SESSION_TYPE", "wayland"}};
  if (sway) {
    wlc::write_file(dir + "/sway.conf", options_.xwayland ? "xwayland force\n" : "xwayland disable\n");
    launch_script += "echo $$ >" + dir + "/compositor.pid\nexec sway -c " + dir + "/sway.conf\n";
    env.insert(env.end(), {{"WLR_BACKENDS", "headless"},
                           {"WLR_RENDERER", "pixman"},
                           {"WLR_LIBINPUT_NO_DEVICES", "1"},
                           {"XDG_CURRENT_DESKTOP", "sway"}});
  } else {
    // Debian's binary carries cap_sys_resource, which a container's bounding
    // set may lack (exec fails with EPERM); a plain copy carries none.
    std::error_code ec;
    fs::copy_file(wlc::find_in_path("kwin_wayland"), dir + "/kwin_wayland", ec);
    if (ec) return Err("cannot copy kwin_wayland: " + ec.message());
    chmod((dir + "/kwin_wayland").c_str(), 0755);
    // org_kde_kwin_fake_input is offered only to a client whose .desktop
    // file asks for it and names its absolute path.
    const std::string tool = test_program(wlc::kInputTool);
    if (access(tool.c_str(), X_OK) == 0) {
      input_tool_ = dir + "/" + wlc::kInputTool;
      fs::copy_file(tool, input_tool_, ec);
      chmod(input_tool_.c_str(), 0755);
      fs::create_directories(home_ + "/.local/share/applications");
      wlc::write_file(home_ + "/.local/share/applications/" + wlc::kInputTool + ".desktop",
                 "[Desktop Entry]\nType=Application\nName=Quorvel test input\nNoDisplay=true\n"
                 "Exec=" + input_tool_ + "\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n");
    }
    std::string kwin = dir + "/kwin_wayland --virtual --width " + std::to_string(options_.width) + " --height " +
                       std::to_string(options_.height) + " --output-count " + std::to_string(options_.outputs) +
                       " --socket wayland-quorvel --no-global-shortcuts --no-kactivities --no-lockscreen";
    if (options_.xwayland) kwin += " --xwayland";
    wlc::write_file(dir + "/kwin.sh", "kbuildsycoca5 >/dev/null 2>&1\necho $$ >" + dir + "/compositor.pid\nexec " + kwin +
                                     " 'sh " + dir + "/ready.sh'\n");
    launch_script += "exec dbus-run-session -- sh " + dir + "/kwin.sh\n";
    env.insert(env.end(), {{"KWIN_COMPOSE", "Q"}, {"XDG_CURRENT_DESKTOP", "KDE"}, {"QT_QPA_PLATFORM", "wayland"}});
  }
  wlc::write_file(dir + "/ready.sh", ready_script);
  wlc::write_file(dir + "/launch.sh", launch_script);
  fs::create_directories(home_);
  if (run_command({"chown", "-R", std::to_string(user->uid) + ":" + std::to_string(user->gid), dir}) != 0 ||
      chmod(dir.c_str(), 0700) != 0) {
    return Err("cannot hand the runtime folder " + dir + " to " + wlc::kUser);
  }
  runner_ = wlc::start_as_user({"sh", dir + "/launch.sh"}, env);
  if (!runner_) return Err("cannot start " + std::string(name_of(options_.kind)) + " as " + wlc::kUser);
  return ok_unit;
}

Status<std::string> WaylandCompositor::wait_until_ready() {
  const std::string name(name_of(options_.kind));
  const std::string env_file = runtime_dir_ + "/session.env";
  bool asked = false;  // sway: ready.sh is run through the IPC once it answers
  auto exited = [&] { return runner_->wait_exit(0ms).has_value(); };
  const bool ready = wlc::poll_until(
      [&] {
        if (exited()) return true;
        if (pid_ <= 0) {
          const std::string pid = wlc::read_file(runtime_dir_ + "/compositor.pid");
          if (!pid.empty()) pid_ = static_cast<pid_t>(std::stol(pid));
        }
        if (options_.kind == CompositorKind::Sway && !asked) {
          static const std::regex wayland_socket("wayland-[0-9]+"), ipc_socket("sway-ipc\\..*\\.sock");
          std::error_code ec;
          for (const auto& entry : fs::directory_iterator(runtime_dir_, ec)) {
            const std::string file = entry.path().filename().string();
            if (std::regex_match(file, wayland_socket)) socket_path_ = entry.path().string();
            if (std::regex_match(file, ipc_socket)) swaysock_ = entry.path().string();
          }
          if (socket_path_.empty() || swaysock_.empty()) return false;
          asked = swaymsg({"exec", "sh " + runtime_dir_ + "/ready.sh"}).ok();
          return false;
        }
        return access(env_file.c_str(), R_OK) == 0;
      },
      wlc::kReadyLimit);
  if (exited()) return Err(name + " exited during start-up");
  if (!ready) return Err(name + " was not ready within " + std::to_string(wlc::kReadyLimit.count()) + " s");

  auto vars = wlc::parse_env(wlc::read_file(env_file));
  if (options_.kind == CompositorKind::KWin) socket_path_ = runtime_dir_ + "/" + vars["WAYLAND_DISPLAY"];
  if (access(socket_path_.c_str(), F_OK) != 0) return Err(name + " has no socket at " + socket_path_);
  session_env_ = {{"XDG_RUNTIME_DIR", runtime_dir_},
                  {"WAYLAND_DISPLAY", socket_path_},
                  {"XDG_SESSION_TYPE", "wayland"},
                  {"XDG_CURRENT_DESKTOP", vars["XDG_CURRENT_DESKTOP"]}};
  for (const char* var : {"DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS"}) {
    if (!vars[var].empty()) session_env_.emplace_back(var, vars[var]);
  }
  if (!swaysock_.empty()) session_env_.emplace_back("SWAYSOCK", swaysock_);
  if (options_.xwayland) {
    x_display_ = vars["DISPLAY"];
    if (x_display_.empty()) return Err(name + " started without XWayland");
    if (run_command({"xhost"}, {{"DISPLAY", x_display_}, {"XAUTHORITY", vars["XAUTHORITY"]}}) != 0) {
      return Err("this process cannot connect to XWayland at " + x_display_);
    }
  }
  return ok_unit;
}

Status<std::string> WaylandCompositor::add_outputs() {
  auto outputs = [&] {
    const auto all = globals();
    return static_cast<int>(std::count(all.begin(), all.end(), std::string("wl_output")));
  };
  if (options_.kind == CompositorKind::Sway) {
    for (int have = outputs(); have < options_.outputs; ++have) {
      if (auto made = swaymsg({"create_output"}); !made) return Err(std::move(made.error()));
    }
  }
  if (!wlc::poll_until([&] { return outputs() == options_.outputs; }, 10s)) {
    return Err(std::string(name_of(options_.kind)) + " shows " + std::to_string(outputs()) + " outputs, not " +
               std::to_string(options_.outputs));
  }
  return ok_unit;
}

WaylandCompositor::~WaylandCompositor() { stop(); }

void WaylandCompositor::stop() {
  if (runner_) {
    if (pid_ > 0) kill(pid_, SIGTERM);
    if (!runner_->wait_exit(wlc::kStopLimit)) {
      if (pid_ > 0) kill(pid_, SIGKILL);
      runner_->wait_exit(wlc::kStopLimit);
    }
    // The compositor may be a grandchild (KWin under dbus-run-session).
    wlc::poll_until([&] { return !wlc::process_alive(pid_); }, wlc::kStopLimit);
    runner_.reset();
    pid_ = -1;
  }
  if (!runtime_dir_.empty()) {
    std::error_code ec;
    fs::remove_all(runtime_dir_, ec);
    runtime_dir_.clear();
  }
}

std::string WaylandCompositor::log() const { return wlc::read_file(runtime_dir_ + "/compositor.log"); }

EnvOverrides WaylandCompositor::env() const { return session_env_; }

std::unique_ptr<ChildProcess> WaylandCompositor::spawn(const std::vector<std::string>& argv,
                                                       const EnvOverrides& extra) const {
  EnvOverrides env = {{"PATH", "/usr/local/bin:/usr/bin:/bin"},
                      {"HOME", home_},
                      {"USER", wlc::kUser},
                      {"LOGNAME", wlc::kUser},
                      {"LANG", "C.UTF-8"},
                      {"SHELL", "/bin/sh"}};
  env.insert(env.end(), session_env_.begin(), session_env_.end());
  env.insert(env.end(), extra.begin(), extra.end());
  return wlc::start_as_user(argv, env);
}

int WaylandCompositor::run(const std::vector<std::string>& argv, const EnvOverrides& extra) const {
  auto child = spawn(argv, extra);
  if (!child) return -1;
  auto done = wlc::collect(*child, 20s);
  return done ? done->first : -1;
}

Result<std::unique_ptr<ChildProcess>, std::string> WaylandCompositor::open_window(const std::string& title) const {
  std::unique_ptr<ChildProcess> window;
  if (options_.kind == CompositorKind::Sway) {
    // The user's shell is nologin: foot runs a reader of what is typed instead.
    window = spawn({"foot", "--title", title, "sh", "-c", "exec cat >/dev/null"});
  } else {
    if (input_tool_.empty()) return Err(std::string(wlc::kInputTool) + " is not built beside the test executables");
    window = spawn({input_tool_, "window", title}, {{"GDK_BACKEND", "wayland"}, {"NO_AT_BRIDGE", "1"}});
  }
  if (!window) return Err("cannot start a window titled " + title);
  auto shown = [&] {
    if (options_.kind == CompositorKind::Sway) {
      auto tree = swaymsg({"-t", "get_tree"});
      return tree && tree->find("\"name\": \"" + title + "\"") != std::string::npos;
    }
    // The window tool says so once GTK has mapped its window.
    auto line = window->read_line(100ms);
    return line && *line == "mapped";
  };
  if (!wlc::poll_until(shown, 15s)) return Err("the window " + title + " did not appear");
  return window;
}

Result<std::string, std::string> WaylandCompositor::swaymsg(const std::vector<std::string>& args) const {
  if (options_.kind != CompositorKind::Sway) return Err(std::string("swaymsg needs sway"));
  std::vector<std::string> argv = {"swaymsg", "-s", swaysock_};
  argv.insert(argv.end(), args.begin(), args.end());
  auto child = ChildProcess::start(argv);
  if (!child) return Err(std::string("cannot run swaymsg"));
  auto done = wlc::collect(*child, 10s);
  if (!done) return Err(std::string("swaymsg did not answer"));
  if (done->first != 0) return Err("swaymsg exited with " + std::to_string(done->first) + ": " + done->second);
  return done->second;
}

Status<std::string> WaylandCompositor::type_text(const std::string& text) const {
  const bool sway = options_.kind == CompositorKind::Sway;
  if (!sway && input_tool_.empty()) return Err(std::string(wlc::kInputTool) + " is not built beside the test executables");
  const int rc = sway ? run({"wtype", text}) : run({input_tool_, "type", text});
  if (rc != 0) return Err("typing failed with status " + std::to_string(rc));
  return ok_unit;
}

Status<std::string> WaylandCompositor::move_pointer(int dx, int dy) const {
  if (options_.kind == CompositorKind::Sway) {
    auto moved = swaymsg({"seat", "-", "cursor", "move", std::to_string(dx), std::to_string(dy)});
    if (!moved) return Err(std::move(moved.error()));
    return ok_unit;
  }
  if (input_tool_.empty()) return Err(std::string(wlc::kInputTool) + " is not built beside the test executables");
  const int rc = run({input_tool_, "motion", std::to_string(dx), std::to_string(dy)});
  if (rc != 0) return Err("pointer motion failed with status " + std::to_string(rc));
  return ok_unit;
}

std::vector<std::string> WaylandCompositor::globals() const {
  std::vector<std::string> names;
  wl_display* display = wl_display_connect(socket_path_.c_str());
  if (!display) return names;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &wlc::kRegistryListener, &names);
  if (wl_display_roundtrip(display) < 0) names.clear();
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return names;
}

}  // namespace quorvel::test
