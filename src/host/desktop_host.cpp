#include "host/desktop_host.hpp"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "capture/desktop_capture.hpp"
#include "host/device_name.hpp"
#include "host/gnome_foreground.hpp"
#include "host/host_clock.hpp"
#include "host/wayland_foreground.hpp"
#include "host/x11_foreground.hpp"
#include "apps/private_apps.hpp"
#include "sites/site_sample.hpp"
#include "util/log.hpp"
#include "util/running_appimage.hpp"

namespace quorvel::host {
namespace {

constexpr const char* kAppName = "Quorvel Desktop Tracker";

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

std::optional<AutostartEntry> autostart_entry() {
  auto file = AutostartEntry::default_file(env("XDG_CONFIG_HOME"), env("HOME"));
  std::error_code ec;
  // The entry must start this very agent, wherever it was installed.
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!file || ec) return std::nullopt;
  // APPIMAGE counts only for the AppImage this very process runs from.
  const auto appimage = util::running_appimage(std::getenv("APPIMAGE"), std::getenv("APPDIR"), executable);
  return AutostartEntry(std::move(*file),
                        AutostartEntry::executable_to_start(
                            appimage ? std::optional<std::string>(appimage->string()) : std::nullopt, executable),
                        kAppName);
}

}  // namespace

using std::chrono::duration_cast;
using std::chrono::milliseconds;

DesktopHost::DesktopHost(EventSink sink, wayland::DesktopSession session)
    : sink_(std::move(sink)), session_(std::move(session)), autostart_(autostart_entry()) {
  if (!session_.is_wayland()) return;
  if (session_.desktop_is("GNOME")) {
    auto front = GnomeForeground::connect();
    if (front) {
      gnome_front_ = std::move(front).value();
      log::info(log::host(), "the window in front comes from the Quorvel shell extension");
    } else {
      log::warn(log::host(), "the window in front is not known on this desktop: {}", front.error());
      foreground_unavailable_ = front.error();
    }
    return;
  }
  auto front = WaylandForeground::connect(session_);
  if (front) {
    wayland_front_ = std::move(front).value();
    log::info(log::host(), "the window in front comes from {}", wayland_front_->interface_name());
  } else {
    log::warn(log::host(), "the window in front is not known on this desktop: {}", front.error());
    foreground_unavailable_ = front.error();
  }
}

DesktopHost::~DesktopHost() = default;

void DesktopHost::emit(const std::string& event, const std::string& payload_json) {
  // The sink only queues work for the main thread; still, nothing the window
  // does may reach back into an engine task as an exception.
  try {
    if (sink_) sink_(event, payload_json);
  } catch (const std::exception& e) {
    log::warn(log::host(), "emit {} failed: {}", event, e.what());
  }
}

std::int64_t DesktopHost::wall_ms() const {
  return duration_cast<milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::int64_t DesktopHost::monotonic_ms() const { return clock_ms(kHostMonotonicClock); }

Status<engine::CaptureError> DesktopHost::probe_screen_capture() { return capture::probe_desktop_capture(session_); }

Result<engine::CaptureOutcome, engine::CaptureFailure> DesktopHost::capture_screens(bool blur) {
  return capture::capture_desktop(blur, session_);
}

// A Wayland desktop that does not tell answers as a desktop with nothing in
// front; XWayland's active window is never asked (it knows X11 programs only).
engine::ForegroundWindow DesktopHost::foreground_window() {
  if (session_.is_wayland()) {
    if (wayland_front_) return wayland_front_->current();
    if (gnome_front_) return gnome_front_->current();
    return {};
  }
  const X11Foreground front = read_x11_foreground(nullptr, static_cast<std::uint32_t>(::getpid()));
  return {front.title, front.app};
}

engine::ForegroundSample DesktopHost::sample_foreground(const engine::SamplerSettings& settings) {
  const engine::ForegroundWindow front = foreground_window();
  engine::ForegroundSample sample;
  sample.app = front.app;
  sample.title = front.title;
  if (!settings.private_apps.empty()) {
    sample.is_private = apps::is_private(apps::build_private_matcher(settings.private_apps), front.app, front.title);
  }
  // A window that changes while it is looked at gives no site.
  const sites::SiteRules rules{settings.app_tracking, settings.capture_window_titles, settings.site_detail,
                               settings.private_apps};
  const auto site = sites::sample_site({.app = front.app, .title = front.title}, rules, [this] {
    const engine::ForegroundWindow now = foreground_window();
    return sites::WindowInFront{.app = now.app, .title = now.title};
  });
  if (site) {
    sample.site = site->site;
    sample.page_title = site->page_title;
  }
  // A private window's title never leaves the host.
  if (sample.is_private) sample.title.reset();
  return sample;
}

std::optional<std::uint64_t> DesktopHost::free_disk_bytes(const std::filesystem::path& dir) {
  struct statvfs st {};
  if (::statvfs(dir.c_str(), &st) != 0) return std::nullopt;
  // f_bavail: what an unprivileged user may still write, which is what limits us.
  return static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(st.f_frsize);
}

std::optional<bool> DesktopHost::autostart_enabled() {
  return autostart_ ? autostart_->enabled() : std::nullopt;
}

Status<std::string> DesktopHost::set_autostart(bool enabled) {
  if (!autostart_) return Err(std::string("no place for the autostart entry: neither XDG_CONFIG_HOME nor HOME is set"));
  return autostart_->set(enabled);
}

std::string DesktopHost::device_name() { return host::device_name(); }

}  // namespace quorvel::host
