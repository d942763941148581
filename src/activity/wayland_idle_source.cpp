#include "activity/wayland_idle_source.hpp"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <future>
#include <mutex>

#include "activity/wayland_idle_seconds.hpp"
#include "activity/x11_input_hook.hpp"
#include "util/log.hpp"
#include "wayland/display_events.hpp"
#include "wayland/protocols/ext-idle-notify-v1-client-protocol.h"
#include "wayland/protocols/kde-idle-client-protocol.h"

namespace quorvel::activity {
namespace {

constexpr std::chrono::milliseconds kAnswerLimit{3000};  // for each round trip of the set-up

std::string unavailable(std::string_view why) { return std::string(kInputUnavailablePrefix).append(why); }

std::int64_t wall_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

struct Offered {
  uint32_t seat = 0, ext = 0, kde = 0;  // global names; 0: not offered
};

void on_global(void* data, wl_registry*, uint32_t name, const char* interface, uint32_t) {
  auto* offered = static_cast<Offered*>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && offered->seat == 0) offered->seat = name;
  if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0) offered->ext = name;
  if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0) offered->kde = name;
}
void on_global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {on_global, on_global_remove};

}  // namespace

struct WaylandIdleSource::Shared {
  std::shared_ptr<ActivityMonitor> monitor;
  int wake_fd = -1;
  mutable std::mutex mutex;
  Edges edges;
  std::unique_ptr<IdleNotificationSeconds> seconds;  // the thread's own

  ~Shared() {
    if (wake_fd >= 0) close(wake_fd);
  }

  void on_edge(bool idle) {
    const std::int64_t now = wall_ms();
    idle ? seconds->idled(now) : seconds->resumed(now);
    std::lock_guard lock(mutex);
    edges.idle = idle;
    ++(idle ? edges.idled : edges.resumed);
    edges.last = std::chrono::steady_clock::now();
  }
};

namespace {

using Shared = WaylandIdleSource::Shared;

void ext_idled(void* data, ext_idle_notification_v1*) { static_cast<Shared*>(data)->on_edge(true); }
void ext_resumed(void* data, ext_idle_notification_v1*) { static_cast<Shared*>(data)->on_edge(false); }
const ext_idle_notification_v1_listener kExtListener = {ext_idled, ext_resumed};

void kde_idle(void* data, org_kde_kwin_idle_timeout*) { static_cast<Shared*>(data)->on_edge(true); }
void kde_resumed(void* data, org_kde_kwin_idle_timeout*) { static_cast<Shared*>(data)->on_edge(false); }
const org_kde_kwin_idle_timeout_listener kKdeListener = {kde_idle, kde_resumed};

// Everything of one connection, released on the thread that made it.
struct Connection {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_seat* seat = nullptr;
  ext_idle_notifier_v1* ext = nullptr;
  ext_idle_notification_v1* ext_notification = nullptr;
  org_kde_kwin_idle* kde = nullptr;
  org_kde_kwin_idle_timeout* kde_timeout = nullptr;

  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    if (ext_notification) ext_idle_notification_v1_destroy(ext_notification);
    if (ext) ext_idle_notifier_v1_destroy(ext);
    if (kde_timeout) org_kde_kwin_idle_timeout_release(kde_timeout);
    if (kde) org_kde_kwin_idle_destroy(kde);
    if (seat) wl_seat_destroy(seat);
    if (registry) wl_registry_destroy(registry);
    if (display) {
      wl_display_flush(display);
      wl_display_disconnect(display);
    }
  }
};

// Connects and asks for the notification; the interface's name, or why not.
Result<std::string, std::string> set_up(Connection& c, Shared& shared, const std::string& display_name) {
  c.display = wl_display_connect(display_name.empty() ? nullptr : display_name.c_str());
  if (!c.display) {
    const std::string which = display_name.empty() ? "named by WAYLAND_DISPLAY" : "\"" + display_name + "\"";
    return Err(unavailable("cannot connect to the Wayland display " + which + ": " + std::strerror(errno)));
  }
  Offered offered;
  c.registry = wl_display_get_registry(c.display);
  wl_registry_add_listener(c.registry, &kRegistryListener, &offered);
  if (!wayland::roundtrip_within(c.display, kAnswerLimit)) {
    return Err(unavailable("the Wayland desktop did not answer"));
  }
  if (offered.ext == 0 && offered.kde == 0) return Err(unavailable(kNoIdleInterface));
  if (offered.seat == 0) return Err(unavailable("this Wayland desktop has no seat to watch for input"));

  c.seat = static_cast<wl_seat*>(wl_registry_bind(c.registry, offered.seat, &wl_seat_interface, 1));
  shared.seconds = std::make_unique<IdleNotificationSeconds>(*shared.monitor, kWaylandIdleTimeoutMs, wall_ms());
  const auto timeout = static_cast<uint32_t>(kWaylandIdleTimeoutMs);
  std::string name;
  if (offered.ext != 0) {
    c.ext = static_cast<ext_idle_notifier_v1*>(
        wl_registry_bind(c.registry, offered.ext, &ext_idle_notifier_v1_interface, 1));
    c.ext_notification = ext_idle_notifier_v1_get_idle_notification(c.ext, timeout, c.seat);
    ext_idle_notification_v1_add_listener(c.ext_notification, &kExtListener, &shared);
    name = kExtIdleNotifier;
  } else {
    c.kde = static_cast<org_kde_kwin_idle*>(wl_registry_bind(c.registry, offered.kde, &org_kde_kwin_idle_interface, 1));
    c.kde_timeout = org_kde_kwin_idle_get_idle_timeout(c.kde, c.seat, timeout);
    org_kde_kwin_idle_timeout_add_listener(c.kde_timeout, &kKdeListener, &shared);
    name = kKdeIdle;
  }
  if (!wayland::roundtrip_within(c.display, kAnswerLimit)) {
    return Err(unavailable("the Wayland desktop did not answer " + name));
  }
  return name;
}

// Until stop() (empty) or until the compositor goes (the reason).
std::string follow(Connection& c, Shared& shared) {
  for (;;) {
    const std::int64_t now = wall_ms();
    shared.seconds->tick(now);
    const std::int64_t next = shared.seconds->next_tick_ms(now);
    const int timeout = next < 0 ? -1 : static_cast<int>(std::max<std::int64_t>(0, next - now));
    switch (wayland::wait_and_dispatch(c.display, shared.wake_fd, timeout)) {
      case wayland::DisplayWait::Woken:
        return {};
      case wayland::DisplayWait::Lost:
        return unavailable(kWaylandConnectionLost);
      case wayland::DisplayWait::Dispatched:
      case wayland::DisplayWait::TimedOut:
        break;
    }
  }
}

}  // namespace

WaylandIdleSource::WaylandIdleSource(std::shared_ptr<Shared> shared, std::thread thread, std::string interface)
    : shared_(std::move(shared)), thread_(std::move(thread)), interface_(std::move(interface)) {}

WaylandIdleSource::~WaylandIdleSource() { stop(); }

void WaylandIdleSource::stop() {
  if (!thread_.joinable()) return;
  const std::uint64_t one = 1;
  if (write(shared_->wake_fd, &one, sizeof one) < 0) log::warn(log::activity(), "cannot wake the idle source");
  thread_.join();
}

WaylandIdleSource::Edges WaylandIdleSource::edges() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->edges;
}

Result<std::unique_ptr<WaylandIdleSource>, std::string> WaylandIdleSource::start(
    std::shared_ptr<ActivityMonitor> monitor, const std::string& display) {
  auto shared = std::make_shared<Shared>();
  shared->monitor = monitor;
  shared->wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (shared->wake_fd < 0) {
    std::string failure = unavailable(std::string("no eventfd: ") + std::strerror(errno));
    monitor->fail(failure);
    return Err(std::move(failure));
  }

  // The thread answers once set up: the interface's name, or why not.
  auto first = std::make_shared<std::promise<Result<std::string, std::string>>>();
  auto first_answer = first->get_future();
  std::thread thread;
  try {
    thread = std::thread([shared, first, display] {
      pthread_setname_np(pthread_self(), std::string(kInputHookThreadName).substr(0, 15).c_str());
      ActivityMonitor& monitor = *shared->monitor;
      Connection connection;
      auto interface = set_up(connection, *shared, display);
      if (!interface) {
        first->set_value(std::move(interface));
        return;
      }
      monitor.describe_source(interface.value(), /*counts_measured=*/false);
      monitor.set_recording(true);
      first->set_value(interface.value());
      const std::string failure = follow(connection, *shared);
      monitor.set_recording(false);
      if (!failure.empty()) {
        log::error(log::activity(), "{}", failure);
        monitor.fail(failure);
      }
    });
  } catch (const std::exception&) {
    monitor->fail(unavailable("failed to spawn input hook thread"));
    return Err(std::string(kInputHookSpawnError));
  }
  auto answer = first_answer.get();
  if (!answer) {
    thread.join();
    log::error(log::activity(), "{}", answer.error());
    monitor->fail(answer.error());
    return Err(std::move(answer.error()));
  }
  log::info(log::activity(), "activity from the compositor's {} (no key or click counts)", answer.value());
  return std::unique_ptr<WaylandIdleSource>(
      new WaylandIdleSource(std::move(shared), std::move(thread), std::move(answer.value())));
}

namespace {
std::mutex g_running_mutex;
// Left to the process's end unless stopped: a thread joined by a static
// destructor would outlive the loggers it writes to.
WaylandIdleSource* g_running = nullptr;
}  // namespace

Status<std::string> start_wayland_activity(std::shared_ptr<ActivityMonitor> monitor,
                                           const wayland::DesktopSession& session) {
  if (!monitor->mark_started()) return ok_unit;
  auto started = WaylandIdleSource::start(std::move(monitor), session.wayland_display);
  if (!started) return Err(std::move(started.error()));
  std::lock_guard lock(g_running_mutex);
  delete g_running;
  g_running = started.value().release();
  return ok_unit;
}

void stop_wayland_activity() {
  std::lock_guard lock(g_running_mutex);
  delete g_running;
  g_running = nullptr;
}

}  // namespace quorvel::activity
