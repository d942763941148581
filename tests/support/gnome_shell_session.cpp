#include "support/gnome_shell_session.hpp"

#include <fcntl.h>
#include <grp.h>
#include <gio/gio.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kUser = "quorvel-gnome";
constexpr auto kReadyLimit = 30s;

struct Account {
  uid_t uid = 0;
  gid_t gid = 0;
};

// Created once per machine; parallel tests may race to create it.
Result<Account, std::string> test_account() {
  if (getpwnam(kUser) == nullptr) {
    run_command({"useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent", "--shell",
                 "/usr/sbin/nologin", kUser});
  }
  const passwd* pw = getpwnam(kUser);
  if (pw == nullptr) return Err(std::string("useradd could not create the user ") + kUser);
  return Account{pw->pw_uid, pw->pw_gid};
}

std::string find_program(const std::string& name) {
  for (const char* dir : {"/usr/local/bin", "/usr/bin", "/bin"}) {
    const std::string path = std::string(dir) + "/" + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return name;
}

// Forks a child that drops to `account` and runs argv with exactly `env`,
// its output appended to `log`. It dies with the test. Everything the child
// needs is made before the fork: the test process has threads.
pid_t spawn_as(const Account& account, const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& log) {
  std::vector<std::string> args = argv, envs = env;
  args[0] = find_program(args[0]);
  std::vector<char*> argp, envp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (out < 0 || null < 0 || dup2(null, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(126);
  if (setgroups(0, nullptr) != 0 || setgid(account.gid) != 0 || setuid(account.uid) != 0) _exit(126);
  // Set after setuid, which clears it.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(126);
  execve(argp[0], argp.data(), envp.data());
  _exit(127);
}

bool alive(pid_t pid) {
  int status = 0;
  return pid > 0 && waitpid(pid, &status, WNOHANG) == 0;
}

void end(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
  pid = -1;
}

std::string bus_config(const std::string& socket, const std::string& services) {
  std::ostringstream c;
  c << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
       "<busconfig>\n  <type>session</type>\n  <listen>unix:path="
    << socket << "</listen>\n  <auth>EXTERNAL</auth>\n";
  if (!services.empty()) c << "  <servicedir>" << services << "</servicedir>\n";
  // The test runs as root and talks to the user's bus.
  c << "  <policy context=\"default\">\n    <allow user=\"root\"/>\n    <allow user=\"" << kUser
    << "\"/>\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n    <allow eavesdrop=\"true\"/>\n"
       "    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
  return c.str();
}

void write_file(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

void chown_tree(const fs::path& root, const Account& a) {
  if (chown(root.c_str(), a.uid, a.gid) != 0) return;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (lchown(entry.path().c_str(), a.uid, a.gid) != 0) return;
  }
}

GDBusConnection* connect_to(const std::string& address) {
  const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  return g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
}

bool has_owner(GDBusConnection* bus, const std::string& name) {
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name.c_str()),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (reply == nullptr) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned != FALSE;
}

// Waits for a bus to accept us; with `names`, until each is owned too.
bool wait_for_bus(const std::string& address, const std::vector<std::string>& names, pid_t watched) {
  const auto deadline = std::chrono::steady_clock::now() + kReadyLimit;
  while (std::chrono::steady_clock::now() < deadline && alive(watched)) {
    if (GDBusConnection* bus = connect_to(address)) {
      bool all = true;
      for (const auto& name : names) all = all && has_owner(bus, name);
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
      if (all) return true;
    }
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

std::atomic<int> g_sessions{0};

}  // namespace

Result<std::unique_ptr<GnomeShellSession>, std::string> GnomeShellSession::start(const GnomeShellOptions& options) {
  auto account = test_account();
  if (!account) return Err(account.error());
  std::unique_ptr<GnomeShellSession> s(new GnomeShellSession());
  char tmpl[] = "/tmp/quorvel-gnome.XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return Err(std::string("mkdtemp failed"));
  s->dir_ = tmpl;
  const fs::path dir = s->dir_, home = dir / "home", runtime = dir / "runtime", services = dir / "services";
  const fs::path extensions = home / ".local/share/gnome-shell/extensions";
  fs::create_directories(extensions);
  fs::create_directories(runtime);
  fs::create_directories(services);
  // Only dconf may be started on demand: the shell's settings live there.
  std::error_code ec;
  fs::copy_file("/usr/share/dbus-1/services/ca.desrt.dconf.service", services / "ca.desrt.dconf.service", ec);
  // The portal finds its backends in `portals` alone: GNOME's and the
  // shell's Access dialog, never another desktop's installed beside them.
  const fs::path portals = dir / "portals";
  if (options.portal) {
    fs::create_directories(portals);
    for (const char* service : {"org.freedesktop.portal.Desktop", "org.freedesktop.impl.portal.PermissionStore",
                                "org.freedesktop.impl.portal.desktop.gnome"}) {
      const std::string file = std::string(service) + ".service";
      fs::copy_file("/usr/share/dbus-1/services/" + file, services / file, ec);
      if (ec) return Err("not installed: " + file + " (xdg-desktop-portal-gnome; scripts/install-deps.sh)");
    }
    for (const char* portal : {"gnome.portal", "gnome-shell.portal"}) {
      fs::copy_file(fs::path("/usr/share/xdg-desktop-portal/portals") / portal, portals / portal, ec);
      if (ec) return Err(std::string("not installed: ") + portal + " (xdg-desktop-portal-gnome; scripts/install-deps.sh)");
    }
  }
  std::string enabled = "[";
  for (const auto& source : options.extensions) {
    const std::string uuid = fs::path(source).filename().string();
    fs::copy(source, extensions / uuid, fs::copy_options::recursive, ec);
    if (ec) return Err("cannot copy the extension " + source + ": " + ec.message());
    enabled += (enabled.size() > 1 ? ",'" : "'") + uuid + "'";
  }
  enabled += "]";
  s->session_bus_ = "unix:path=" + (dir / "session-bus").string();
  s->system_bus_ = "unix:path=" + (dir / "system-bus").string();
  write_file(dir / "session.conf", bus_config((dir / "session-bus").string(), services.string()));
  write_file(dir / "system.conf", bus_config((dir / "system-bus").string(), ""));
  chown_tree(dir, account.value());
  chmod(dir.c_str(), 0700);
  chmod(runtime.c_str(), 0700);

  s->wayland_display_ = "quorvel-gnome-" + std::to_string(getpid()) + "-" + std::to_string(g_sessions++);
  const std::string log = (dir / "shell.log").string();
  // WAYLAND_DISPLAY reaches what the bus activates (the portal's GNOME
  // backend is a Wayland client of this shell), as in a real login.
  const std::vector<std::string> env = {
      "WAYLAND_DISPLAY=" + s->wayland_display_,
      "XDG_DESKTOP_PORTAL_DIR=" + portals.string(),
      "PATH=/usr/local/bin:/usr/bin:/bin",
      "HOME=" + home.string(),
      std::string("USER=") + kUser,
      std::string("LOGNAME=") + kUser,
      "LANG=C.UTF-8",
      "XDG_RUNTIME_DIR=" + runtime.string(),
      "XDG_CONFIG_HOME=" + (home / ".config").string(),
      "XDG_DATA_HOME=" + (home / ".local/share").string(),
      "XDG_CACHE_HOME=" + (home / ".cache").string(),
      "XDG_SESSION_TYPE=wayland",
      "XDG_CURRENT_DESKTOP=GNOME",
      "NO_AT_BRIDGE=1",
      "DBUS_SESSION_BUS_ADDRESS=" + s->session_bus_,
      "DBUS_SYSTEM_BUS_ADDRESS=" + s->system_bus_,
  };
  s->env_ = env;
  s->session_daemon_ =
      spawn_as(account.value(), {"dbus-daemon", "--nofork", "--config-file=" + (dir / "session.conf").string()}, env, log);
  if (!wait_for_bus(s->session_bus_, {}, s->session_daemon_))
    return Err("the private session bus did not start:\n" + s->log_tail());
  if (!options.shell) return s;

  s->system_daemon_ =
      spawn_as(account.value(), {"dbus-daemon", "--nofork", "--config-file=" + (dir / "system.conf").string()}, env, log);
  if (!wait_for_bus(s->system_bus_, {}, s->system_daemon_))
    return Err("the private system bus did not start:\n" + s->log_tail());

  // Extensions must be enabled before the shell starts: a running shell
  // does not find extensions installed after it.
  for (const std::vector<std::string>& set :
       {std::vector<std::string>{"gsettings", "set", "org.gnome.shell", "enabled-extensions", enabled},
        std::vector<std::string>{"gsettings", "set", "org.gnome.shell", "welcome-dialog-last-shown-version", "'999'"}}) {
    pid_t gsettings = spawn_as(account.value(), set, env, log);
    int status = 0;
    if (gsettings < 0 || waitpid(gsettings, &status, 0) != gsettings || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
      return Err("gsettings could not set org.gnome.shell for the test user:\n" + s->log_tail());
  }

  s->shell_ = spawn_as(account.value(),
                       {"gnome-shell", "--headless", "--wayland", "--no-x11", "--wayland-display", s->wayland_display_,
                        "--virtual-monitor", "1280x720", "--virtual-monitor", "800x600"},
                       env, log);
  std::vector<std::string> names = {"org.gnome.Mutter.IdleMonitor", "org.gnome.Mutter.RemoteDesktop"};
  names.insert(names.end(), options.bus_names.begin(), options.bus_names.end());
  if (!wait_for_bus(s->session_bus_, names, s->shell_))
    return Err("gnome-shell did not come up (is it installed? scripts/install-deps.sh):\n" + s->log_tail());
  return s;
}

GnomeShellSession::~GnomeShellSession() {
  end(shell_);
  end(system_daemon_);
  end(session_daemon_);
  std::error_code ec;
  if (!dir_.empty()) fs::remove_all(dir_, ec);
}

EnvOverrides GnomeShellSession::client_env() const {
  return {{"WAYLAND_DISPLAY", wayland_display_},
          {"XDG_RUNTIME_DIR", dir_ + "/runtime"},
          {"DBUS_SESSION_BUS_ADDRESS", session_bus_},
          {"GDK_BACKEND", "wayland"},
          {"NO_AT_BRIDGE", "1"}};
}

Status<std::string> GnomeShellSession::set_screenshot_permission(const std::string& answer) const {
  const int rc = run_command({"gdbus", "call", "--address", session_bus_, "--timeout", "10", "--dest",
                              "org.freedesktop.impl.portal.PermissionStore", "--object-path",
                              "/org/freedesktop/impl/portal/PermissionStore", "--method",
                              "org.freedesktop.impl.portal.PermissionStore.SetPermission", "screenshot", "true",
                              "screenshot", "\"\"", "['" + answer + "']"});
  if (rc != 0) return Err("the permission store did not take the answer (gdbus status " + std::to_string(rc) + ")");
  return ok_unit;
}

Result<std::string, std::string> GnomeShellSession::run_as_user(const std::vector<std::string>& argv) const {
  auto account = test_account();
  if (!account) return Err(account.error());
  const std::string out = dir_ + "/run-" + std::to_string(g_sessions++) + ".log";
  const pid_t pid = spawn_as(account.value(), argv, env_, out);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return Err("cannot run " + argv[0]);
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return Err(argv[0] + " failed (status " + std::to_string(status) + "):\n" + text.str());
  }
  return text.str();
}

std::string GnomeShellSession::log_tail() const {
  std::ifstream in(dir_ + "/shell.log");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::string out;
  for (std::size_t i = lines.size() > 20 ? lines.size() - 20 : 0; i < lines.size(); ++i) out += lines[i] + "\n";
  return out;
}

}  // namespace quorvel::test
