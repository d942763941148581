#include "support/portal_session.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

// Where the installed D-Bus services and portal backends are described.
std::vector<fs::path> data_dirs() {
  const char* env = std::getenv("XDG_DATA_DIRS");
  std::string dirs = env && *env ? env : "/usr/local/share:/usr/share";
  std::vector<fs::path> out;
  std::stringstream in(dirs);
  for (std::string d; std::getline(in, d, ':');) {
    if (!d.empty()) out.emplace_back(d);
  }
  return out;
}

Status<std::string> copy_installed(const fs::path& relative, const fs::path& to) {
  for (const fs::path& d : data_dirs()) {
    std::error_code ec;
    if (fs::is_regular_file(d / relative, ec)) {
      fs::copy_file(d / relative, to / relative.filename(), fs::copy_options::overwrite_existing, ec);
      if (!ec) return ok_unit;
    }
  }
  return Err("not installed: " + relative.string());
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Only what a test needs: no standard service folders, so nothing of the
// machine's desktop is activated behind the test's back.
std::string bus_config(const std::string& dir, bool services) {
  std::string c =
      "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
      " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
      "<busconfig>\n  <type>session</type>\n  <keep_umask/>\n  <listen>unix:dir=" +
      dir + "</listen>\n  <auth>EXTERNAL</auth>\n";
  if (services) c += "  <servicedir>" + dir + "/services</servicedir>\n";
  c += "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
       "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
  return c;
}

bool wait_for_file(const fs::path& p, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::error_code ec;
  while (!fs::exists(p, ec)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The processes whose parent is `parent`, from /proc.
std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = read_file(entry.path() / "stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent) out.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return out;
}

}  // namespace

Result<std::unique_ptr<DesktopPortalSession>, std::string> DesktopPortalSession::start(DesktopPortalOptions options) {
  std::unique_ptr<DesktopPortalSession> s(new DesktopPortalSession());
  if (auto launched = s->launch(options); !launched) return Err(launched.error() + "\n--- log ---\n" + s->log());
  return s;
}

Status<std::string> DesktopPortalSession::launch(const DesktopPortalOptions& o) {
  char templ[] = "/tmp/quorvel-portal-XXXXXX";
  if (!::mkdtemp(templ)) return Err(std::string("cannot make a folder for the session bus"));
  dir_ = templ;
  ::chmod(dir_.c_str(), 0700);
  if (o.portal) {
    fs::create_directories(fs::path(dir_) / "services");
    fs::create_directories(fs::path(dir_) / "portals");
    for (const char* service : {"org.freedesktop.portal.Desktop", "org.freedesktop.impl.portal.PermissionStore"}) {
      if (auto c = copy_installed(fs::path("dbus-1/services") / (std::string(service) + ".service"),
                                  fs::path(dir_) / "services");
          !c) {
        return c;
      }
    }
    for (const std::string& b : o.backends) {
      if (auto c = copy_installed(fs::path("dbus-1/services") / ("org.freedesktop.impl.portal.desktop." + b + ".service"),
                                  fs::path(dir_) / "services");
          !c) {
        return c;
      }
      if (auto c = copy_installed(fs::path("xdg-desktop-portal/portals") / (b + ".portal"), fs::path(dir_) / "portals");
          !c) {
        return c;
      }
    }
  }
  std::ofstream(fs::path(dir_) / "bus.conf") << bus_config(dir_, o.portal);

  const EnvOverrides env{{"XDG_RUNTIME_DIR", dir_}, {"XDG_DESKTOP_PORTAL_DIR", dir_ + "/portals"}};
  bus_ = ChildProcess::start({"sh", "-c", "exec dbus-daemon --config-file=\"$0/bus.conf\" --nofork --print-address=1 --print-pid=3 "
                                "3>\"$0/bus.pid\" 2>>\"$0/log\"", dir_},
                             env);
  if (!bus_) return Err(std::string("cannot start dbus-daemon"));
  auto address = bus_->read_line(std::chrono::seconds(10));
  if (!address || address->empty()) return Err(std::string("dbus-daemon printed no address"));
  address_ = *address;
  if (!o.portal) return ok_unit;

  pipewire_ = ChildProcess::start({"sh", "-c", "exec pipewire 2>>\"$0/log\"", dir_}, env);
  if (!pipewire_ || !wait_for_file(fs::path(dir_) / "pipewire-0", std::chrono::seconds(10))) {
    return Err(std::string("PipeWire did not come up"));
  }
  // Before the portal starts: it and its backends read the compositor from
  // the activation environment, as in a real login.
  const int updated = run_command({"dbus-update-activation-environment", "WAYLAND_DISPLAY=" + o.wayland_display,
                                   "XDG_CURRENT_DESKTOP=" + o.current_desktop, "XDG_SESSION_TYPE=wayland"},
                                  {{"DBUS_SESSION_BUS_ADDRESS", address_}});
  if (updated != 0) return Err("dbus-update-activation-environment failed (" + std::to_string(updated) + ")");
  return wait_for_screenshot_portal(std::chrono::seconds(20));
}

Status<std::string> DesktopPortalSession::wait_for_screenshot_portal(std::chrono::milliseconds timeout) {
  // Activates the portal, which activates its backends as it starts.
  const int rc = run_command({"gdbus", "call", "--session", "--timeout", std::to_string(timeout.count() / 1000), "--dest",
                              "org.freedesktop.portal.Desktop", "--object-path", "/org/freedesktop/portal/desktop",
                              "--method", "org.freedesktop.DBus.Properties.Get", "org.freedesktop.portal.Screenshot",
                              "version"},
                             {{"DBUS_SESSION_BUS_ADDRESS", address_}});
  if (rc != 0) return Err("the portal offers no org.freedesktop.portal.Screenshot (gdbus status " + std::to_string(rc) + ")");
  return ok_unit;
}

void DesktopPortalSession::end_activated_services() {
  if (!bus_) return;
  // Activated services are the bus's children; they are ours to end, by id.
  const std::string pid_text = read_file(fs::path(dir_) / "bus.pid");
  if (pid_text.empty()) return;
  std::vector<pid_t> services = children_of(static_cast<pid_t>(std::stol(pid_text)));
  for (pid_t p : services) ::kill(p, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  for (pid_t p : services) {
    while (fs::exists("/proc/" + std::to_string(p) + "/stat") &&
           read_file("/proc/" + std::to_string(p) + "/stat").find(") Z") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (std::chrono::steady_clock::now() >= deadline) ::kill(p, SIGKILL);
  }
}

DesktopPortalSession::~DesktopPortalSession() {
  end_activated_services();
  pipewire_.reset();
  bus_.reset();
  if (!dir_.empty()) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

std::string DesktopPortalSession::log() const { return dir_.empty() ? std::string() : read_file(fs::path(dir_) / "log"); }

}  // namespace quorvel::test
