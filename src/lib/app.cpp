#include "lib/app.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <span>

#include "commands/command_registry.hpp"
#include "commands/tray_menu.hpp"
#include "commands/tray_refresher.hpp"
#include "db/data_dir.hpp"
#include "engine/startup.hpp"
#include "lib/app_identity.hpp"
#include "lib/automation.hpp"
#include "lib/command_bridge.hpp"
#include "lib/engine_slot.hpp"
#include "lib/launch_args.hpp"
#include "lib/main_window.hpp"
#include "lib/page_events.hpp"
#include "lib/page_scheme.hpp"
#include "lib/quit.hpp"
#include "lib/restart.hpp"
#include "lib/setup.hpp"
#include "lib/tray_icon.hpp"
#include "lib/url_opener.hpp"
#include "runtime/real_scheduler.hpp"
#include "runtime/task_group.hpp"
#include "util/log.hpp"

namespace quorvel::lib {
namespace {

// Lets replies and events queued by command tasks after the loop ended release
// what they hold. Bounded: the web process may keep posting work.
void drain_main_context() {
  for (int i = 0; i < 1000 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
}

// The tray's toggle waits for the engine and maybe the network: never on the
// main thread. A failure brings the window up so the user sees why.
void toggle_in_background(runtime::TaskGroup& tasks, std::shared_ptr<const commands::CommandRegistry> registry,
                          std::shared_ptr<EngineSlot> slot) {
  tasks.submit([registry = std::move(registry), slot = std::move(slot)] {
    auto engine = slot->get();
    if (!engine || !commands::toggle_from_tray(*registry, engine)) return;
    g_main_context_invoke(
        nullptr,
        [](gpointer) -> gboolean {
          show_main_window();
          return G_SOURCE_REMOVE;
        },
        nullptr);
  });
}

// Another launch of the agent (from the menu, or the autostart entry once the
// user already started one) forwards its command line here: show the window.
int on_command_line(GApplication*, GApplicationCommandLine* line, gpointer) {
  if (g_application_command_line_get_is_remote(line)) {
    log::info(log::shell(), "another launch asked for the window");
    show_main_window();
  }
  return 0;
}

// Before becoming the updated agent: make sure the bus name is given back and
// wait for the bus to confirm, so the new process is the primary instance
// rather than a second launch that finds the name still taken and exits.
// The application may have let it go already; the bus then says so, harmlessly.
void release_bus_name(GDBusConnection* bus) {
  if (bus == nullptr) return;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "ReleaseName",
                                                g_variant_new("(s)", db::kAppIdentifier), nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply != nullptr) g_variant_unref(reply);
}

// The first launch owns the application id on the session bus; a later one
// hands its command line over and ends with the first one's answer. Without
// a session bus every launch is primary, and the data directory's lock
// keeps a second one off the queue.
struct Instance {
  GtkApplication* app = nullptr;
  bool primary = false;
  int remote_status = 0;
};

Instance claim_instance(int argc, char** argv) {
  Instance in;
  in.app = gtk_application_new(db::kAppIdentifier, G_APPLICATION_HANDLES_COMMAND_LINE);
  // Ends the loop (and so runs the exit handler) when the desktop session ends.
  g_object_set(in.app, "register-session", TRUE, nullptr);
  g_signal_connect(in.app, "command-line", G_CALLBACK(on_command_line), nullptr);
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(in.app), nullptr, &error)) {
    log::warn(log::shell(), "could not register {} on the session bus: {}", db::kAppIdentifier,
              error ? error->message : "unknown error");
    g_clear_error(&error);
  }
  if (g_application_get_is_remote(G_APPLICATION(in.app))) {
    log::info(log::shell(), "{} is already running; showing its window", kProductName);
    in.remote_status = g_application_run(G_APPLICATION(in.app), argc, argv);
    return in;
  }
  in.primary = true;
  return in;
}

}  // namespace

int run_app(int argc, char** argv, GResource* page) {
  const LaunchArgs args = parse_launch_args(std::span<char* const>(argv, static_cast<std::size_t>(argc)));
  if (args.automation_refused) {
    log::warn(log::shell(), "--automation is ignored: this build does not allow automation");
  }
  if (!gtk_init_check(&argc, &argv)) {
    log::error(log::shell(), "error while building {}: cannot open the display", kProductName);
    return 1;
  }
  g_set_application_name(kProductName);
  // The main thread owns the default main context from here to the end. A
  // library thread that happened to hold it at the moment the loop starts
  // would make g_application_run refuse to run at all.
  g_main_context_acquire(nullptr);
  Instance instance = claim_instance(argc, argv);
  if (!instance.primary) {
    g_object_unref(instance.app);
    return instance.remote_status;
  }
  GApplication* app = G_APPLICATION(instance.app);
  // Kept past the loop, after which the application no longer lends it.
  GDBusConnection* bus = g_application_get_dbus_connection(app);
  if (bus != nullptr) g_object_ref(bus);
  quit_on_signals();

  // A task per command: one waiting on the network never holds up another.
  runtime::TaskGroup command_tasks("quorvel-cmd");
  auto engine_slot = std::make_shared<EngineSlot>();

  WebKitWebContext* context = webkit_web_context_new();
  register_page_scheme(context, page);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The page and the tray reach the engine through the same commands.
  auto registry = std::make_shared<const commands::CommandRegistry>(commands::make_command_registry());
  CommandBridge bridge(registry, command_tasks, engine_slot);
  if (!bridge.attach(content) || !attach_url_opener(content)) {
    log::error(log::shell(), "error while building {}: the command bridge could not be registered", kProductName);
    g_object_unref(content);
    g_object_unref(context);
    g_object_unref(instance.app);
    return 1;
  }

  const MainWindow window = create_main_window(context, content, args.automation);
  if (args.automation) enable_automation(context, window.view);
  PageEvents events(window.view);
  // The window is on screen before the setup runs.
  gtk_application_add_window(instance.app, window.window);
  // The agent lives in the tray: a hidden window must not end it.
  g_application_hold(app);
  gtk_widget_show_all(GTK_WIDGET(window.window));
  load_page(window.view);

  auto scheduler = std::make_shared<runtime::RealScheduler>();
  std::shared_ptr<TrayIcon> tray;
  auto build_tray = [&](const std::shared_ptr<engine::Engine>& engine) -> Status<std::string> {
    auto made = TrayIcon::create(page, TrayActions{.toggle = [&command_tasks, registry, engine_slot] {
      toggle_in_background(command_tasks, registry, engine_slot);
    }});
    if (!made) return Err{std::move(made).error()};
    tray = std::move(made).value();
    commands::start_tray_refresher(engine, [tray = tray](const commands::TrayMenu& m) { tray->push(m); });
    return ok_unit;
  };
  auto engine = run_setup(args, events.sink(), scheduler, build_tray);
  if (!engine) {
    log::error(log::shell(), "error while running {}: {}", kProductName, engine.error());
    scheduler->stop();
    if (tray) tray->destroy();
    command_tasks.shutdown();
    destroy_main_window();
    g_object_unref(content);
    g_object_unref(context);
    g_object_unref(instance.app);
    return 1;
  }
  engine_slot->publish(*engine);

  run_main_loop(app, argc, argv);

  engine::run_exit_handler(**engine);
  scheduler->stop();
  command_tasks.shutdown();
  tray->destroy();
  drain_main_context();
  destroy_main_window();
  g_object_unref(content);
  g_object_unref(context);
  release_bus_name(bus);
  if (bus != nullptr) g_object_unref(bus);
  exec_pending_restart(argv);
  g_object_unref(instance.app);
  return 0;
}

}  // namespace quorvel::lib
