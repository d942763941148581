#include "activity/gnome_idle_source.hpp"

#include <gio/gio.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <future>
#include <optional>

#include "activity/x11_input_hook.hpp"
#include "util/log.hpp"
#include "wayland/session_bus.hpp"

namespace quorvel::activity {
namespace {

constexpr const char* kIdleMonitorPath = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr int kCallTimeoutMs = 2000;
constexpr auto kPollInterval = std::chrono::seconds(1);

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

std::string message_of(GError* error) { return wayland::dbus_error_text(error); }

std::string unavailable(std::string_view why) { return std::string(kInputUnavailablePrefix).append(why); }

// Appended piece by piece: GCC 12 misreads chained operator+ here (-Warray-bounds).
std::string monitor_missing(GError* error) {
  std::string why = "GNOME's idle monitor (";
  why.append(kGnomeIdleMonitorName).append(") does not answer on the session bus: ").append(message_of(error));
  return unavailable(why);
}

GDBusConnection* connect_bus(const std::string& address, std::string& failure) {
  GDBusConnection* bus = wayland::connect_private_session_bus(address, failure);
  if (bus == nullptr) failure = unavailable(failure);
  return bus;
}

// Milliseconds since the desktop's last input, or the call's error.
std::optional<std::uint64_t> idle_time(GDBusConnection* bus, ErrorPtr& error) {
  GError* raw = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, kGnomeIdleMonitorName, kIdleMonitorPath,
                                                "org.gnome.Mutter.IdleMonitor", "GetIdletime", nullptr,
                                                G_VARIANT_TYPE("(t)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                kCallTimeoutMs, nullptr, &raw);
  error.reset(raw);
  if (reply == nullptr) return std::nullopt;
  guint64 ms = 0;
  g_variant_get(reply, "(t)", &ms);
  g_variant_unref(reply);
  return ms;
}

// The monitor is gone for good when the bus or its name is; a slow answer
// is only a missed second.
bool lasting(GDBusConnection* bus, const GError* error) {
  return g_dbus_connection_is_closed(bus) || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT);
}

std::int64_t wall_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

struct GnomeIdleSource::Shared {
  std::shared_ptr<ActivityMonitor> monitor;
  std::string address;
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;

  // Sleeps until `until` or stop(); true when it is time to stop.
  bool sleep_until(std::chrono::steady_clock::time_point until) {
    std::unique_lock lock(mutex);
    return wake.wait_until(lock, until, [this] { return stop; });
  }
};

namespace {

// Input happened since the last answer exactly when the idle time is
// shorter than the time since that answer; its second is now minus the
// idle time. Motion marks the second without counting a key or a click.
template <typename SleepUntil>
void poll(GDBusConnection* bus, ActivityMonitor& monitor, std::chrono::steady_clock::time_point last_answer,
          SleepUntil sleep_until, std::string& failure) {
  auto next = last_answer + kPollInterval;
  bool warned = false;
  while (!sleep_until(next)) {
    ErrorPtr error;
    const std::optional<std::uint64_t> idle = idle_time(bus, error);
    const auto now = std::chrono::steady_clock::now();
    next = std::max(next + kPollInterval, now);
    if (!idle) {
      if (lasting(bus, error.get())) {
        failure = monitor_missing(error.get());
        return;
      }
      if (!warned) log::warn(log::activity(), "idle monitor did not answer: {}", message_of(error.get()));
      warned = true;
      continue;
    }
    warned = false;
    const auto since_last = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_answer).count();
    last_answer = now;
    if (static_cast<std::int64_t>(*idle) < since_last) {
      const std::int64_t input_ms = wall_ms() - static_cast<std::int64_t>(*idle);
      monitor.record_event(InputKind::Motion, input_ms / 1000);
    }
  }
}

}  // namespace

GnomeIdleSource::GnomeIdleSource(std::shared_ptr<Shared> shared, std::thread thread)
    : shared_(std::move(shared)), thread_(std::move(thread)) {}

GnomeIdleSource::~GnomeIdleSource() { stop(); }

void GnomeIdleSource::stop() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stop = true;
  }
  shared_->wake.notify_all();
  if (thread_.joinable()) thread_.join();
}

Result<std::unique_ptr<GnomeIdleSource>, std::string> GnomeIdleSource::start(std::shared_ptr<ActivityMonitor> monitor,
                                                                             std::string bus_address) {
  auto shared = std::make_shared<Shared>();
  shared->monitor = monitor;
  shared->address = std::move(bus_address);
  monitor->describe_source(kGnomeIdleMonitorName, false);

  // The thread reports its first answer (empty) or why there is none.
  auto first = std::make_shared<std::promise<std::string>>();
  std::future<std::string> first_answer = first->get_future();
  std::thread thread;
  try {
    thread = std::thread([shared, first] {
      pthread_setname_np(pthread_self(), std::string(kInputHookThreadName).substr(0, 15).c_str());
      std::string failure;
      bool answered = false;
      try {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        if (GDBusConnection* bus = connect_bus(shared->address, failure)) {
          ErrorPtr error;
          if (idle_time(bus, error)) {
            answered = true;
            shared->monitor->set_recording(true);
            first->set_value({});
            poll(bus, *shared->monitor, std::chrono::steady_clock::now(),
                 [&](auto until) { return shared->sleep_until(until); }, failure);
            shared->monitor->set_recording(false);
          } else {
            failure = monitor_missing(error.get());
          }
          g_dbus_connection_close_sync(bus, nullptr, nullptr);
          g_object_unref(bus);
        }
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
      } catch (const std::exception& e) {
        failure = unavailable(e.what());
      }
      if (!answered) {
        first->set_value(failure);
      } else if (!failure.empty()) {
        log::error(log::activity(), "{}", failure);
        shared->monitor->fail(failure);
      }
    });
  } catch (const std::exception&) {
    monitor->fail(unavailable("failed to spawn input hook thread"));
    return Err(std::string(kInputHookSpawnError));
  }
  std::string failure = first_answer.get();
  if (!failure.empty()) {
    thread.join();
    log::error(log::activity(), "{}", failure);
    monitor->fail(failure);
    return Err(std::move(failure));
  }
  log::info(log::activity(), "activity from GNOME's idle monitor (no key or click counts)");
  return std::unique_ptr<GnomeIdleSource>(new GnomeIdleSource(std::move(shared), std::move(thread)));
}

namespace {
std::mutex g_running_mutex;
// Left to the process's end unless stopped: a thread joined by a static
// destructor would outlive the loggers it writes to.
GnomeIdleSource* g_running = nullptr;
}  // namespace

Status<std::string> start_gnome_activity(std::shared_ptr<ActivityMonitor> monitor) {
  if (!monitor->mark_started()) return ok_unit;
  auto started = GnomeIdleSource::start(std::move(monitor));
  if (!started) return Err(std::move(started.error()));
  std::lock_guard lock(g_running_mutex);
  delete g_running;
  g_running = started.value().release();
  return ok_unit;
}

void stop_gnome_activity() {
  std::lock_guard lock(g_running_mutex);
  delete g_running;
  g_running = nullptr;
}

}  // namespace quorvel::activity
