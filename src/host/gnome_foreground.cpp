#include "host/gnome_foreground.hpp"

#include <gio/gio.h>
#include <pthread.h>
#include <unistd.h>

#include <exception>
#include <future>

#include "db/data_dir.hpp"
#include "host/window_names.hpp"
#include "util/log.hpp"
#include "wayland/session_bus.hpp"

namespace quorvel::host {
namespace {

constexpr const char* kObjectPath = "/com/pembra/Quorvel/Shell";
constexpr const char* kInterface = "com.pembra.Quorvel.Shell1";
constexpr int kCallTimeoutMs = 2000;
constexpr const char* kThreadName = "quorvel-shellfg";  // Linux keeps 15 characters

constexpr const char* kExtensionOff =
    "The Quorvel GNOME Shell extension is missing or disabled, so the window in front is not known. "
    "Open \"Extensions\", turn on Quorvel, then log out and log in again.";

std::string message_of(GError* error) { return wayland::dbus_error_text(error); }

ShellFocus focus_of(GVariant* args) {
  const gchar* app_id = nullptr;
  const gchar* title = nullptr;
  guint32 pid = 0;
  g_variant_get(args, "(&s&su)", &app_id, &title, &pid);
  return {app_id, title, pid};
}

std::optional<std::string> text(const std::string& s) {
  return s.empty() ? std::nullopt : std::optional<std::string>(s);
}

}  // namespace

engine::ForegroundWindow foreground_of(const ShellFocus& focus, std::uint32_t own_pid) {
  if ((focus.pid != 0 && focus.pid == own_pid) || focus.app_id == db::kAppIdentifier) {
    return {std::string("Quorvel Desktop Tracker"), std::string("Quorvel")};
  }
  // A Wayland title is UTF-8, as _NET_WM_NAME is; the app id stands where
  // the X11 class would.
  const X11Foreground names = window_names(text(focus.title), std::nullopt, text(focus.app_id));
  return {names.title, names.app};
}

// Everything that lives on the listening thread: the connection, its
// subscriptions and the loop that delivers them.
struct GnomeForeground::Listener {
  std::string address;
  std::uint32_t own_pid = static_cast<std::uint32_t>(getpid());
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  std::thread thread;

  mutable std::mutex mutex;
  engine::ForegroundWindow window;

  // Through the context, so a quit before the loop has started still ends it.
  ~Listener() {
    g_main_context_invoke(
        context,
        [](gpointer l) {
          g_main_loop_quit(static_cast<GMainLoop*>(l));
          return G_SOURCE_REMOVE;
        },
        loop);
    if (thread.joinable()) thread.join();
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }

  void set(const ShellFocus& focus) {
    engine::ForegroundWindow next = foreground_of(focus, own_pid);
    std::lock_guard lock(mutex);
    window = std::move(next);
  }

  static void on_focus_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                               GVariant* args, gpointer self) {
    if (g_variant_is_of_type(args, G_VARIANT_TYPE("(ssu)"))) static_cast<Listener*>(self)->set(focus_of(args));
  }

  static void on_focus_reply(GObject* bus, GAsyncResult* result, gpointer self) {
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
    if (reply == nullptr) return;
    static_cast<Listener*>(self)->set(focus_of(reply));
    g_variant_unref(reply);
  }

  // The extension comes back after the lock screen: ask it afresh.
  static void on_appeared(GDBusConnection* bus, const gchar*, const gchar*, gpointer self) {
    g_dbus_connection_call(bus, kShellExtensionBusName, kObjectPath, kInterface, "GetFocus", nullptr,
                           G_VARIANT_TYPE("(ssu)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr,
                           on_focus_reply, self);
  }

  static void on_vanished(GDBusConnection*, const gchar*, gpointer self) {
    auto* listener = static_cast<Listener*>(self);
    std::lock_guard lock(listener->mutex);
    listener->window = {};
  }

  // The first answer decides connect(): empty when the extension answered.
  std::string first_focus(GDBusConnection* bus) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, kShellExtensionBusName, kObjectPath, kInterface, "GetFocus",
                                                  nullptr, G_VARIANT_TYPE("(ssu)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                  kCallTimeoutMs, nullptr, &error);
    if (reply != nullptr) {
      set(focus_of(reply));
      g_variant_unref(reply);
      return {};
    }
    const bool absent = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
    std::string failure = absent ? kExtensionOff : "The Quorvel GNOME Shell extension does not answer: " + message_of(error);
    g_clear_error(&error);
    return failure;
  }

  void run(std::promise<std::string>& connected) {
    g_main_context_push_thread_default(context);
    std::string failure;
    if (GDBusConnection* bus = wayland::connect_private_session_bus(address, failure)) {
      // Subscribed before the first question, so no change falls between them.
      const guint subscription = g_dbus_connection_signal_subscribe(
          bus, kShellExtensionBusName, kInterface, "FocusChanged", kObjectPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
          on_focus_changed, this, nullptr);
      failure = first_focus(bus);
      if (failure.empty()) {
        const guint watch = g_bus_watch_name_on_connection(bus, kShellExtensionBusName,
                                                           G_BUS_NAME_WATCHER_FLAGS_NONE, on_appeared,
                                                           on_vanished, this, nullptr);
        connected.set_value({});
        g_main_loop_run(loop);
        g_bus_unwatch_name(watch);
      }
      g_dbus_connection_signal_unsubscribe(bus, subscription);
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    // Callbacks already queued hold `this`: run them out before it goes.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
    if (!failure.empty()) connected.set_value(failure);
  }
};

GnomeForeground::GnomeForeground(std::unique_ptr<Listener> listener) : listener_(std::move(listener)) {}

GnomeForeground::~GnomeForeground() = default;

Result<std::unique_ptr<GnomeForeground>, std::string> GnomeForeground::connect(std::string bus_address) {
  auto listener = std::make_unique<Listener>();
  listener->address = std::move(bus_address);
  std::promise<std::string> connected;
  std::future<std::string> answer = connected.get_future();
  try {
    listener->thread = std::thread([l = listener.get(), &connected] {
      pthread_setname_np(pthread_self(), kThreadName);
      l->run(connected);
    });
  } catch (const std::exception&) {
    return Err(std::string("failed to spawn the window-in-front thread"));
  }
  std::string failure = answer.get();
  if (!failure.empty()) {
    listener->thread.join();
    return Err(std::move(failure));
  }
  log::info(log::host(), "window in front from the Quorvel GNOME Shell extension");
  return std::unique_ptr<GnomeForeground>(new GnomeForeground(std::move(listener)));
}

engine::ForegroundWindow GnomeForeground::current() const {
  std::lock_guard lock(listener_->mutex);
  return listener_->window;
}

}  // namespace quorvel::host
