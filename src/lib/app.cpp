#include "lib/app.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <span>

#include "commands/command_registry.hpp"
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
#include "lib/setup.hpp"
#include "lib/url_opener.hpp"
#include "runtime/real_scheduler.hpp"
#include "runtime/thread_pool.hpp"
#include "util/log.hpp"

namespace quorvel::lib {
namespace {

constexpr std::size_t kCommandThreads = 4;

// Lets replies and events queued by the pool after the loop ended release
// what they hold. Bounded: the web process may keep posting work.
void drain_main_context() {
  for (int i = 0; i < 1000 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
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
  quit_on_signals();

  runtime::ThreadPool command_pool("quorvel-cmd", kCommandThreads);
  auto engine_slot = std::make_shared<EngineSlot>();

  WebKitWebContext* context = webkit_web_context_new();
  register_page_scheme(context, page);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  CommandBridge bridge(commands::make_command_registry(), command_pool, engine_slot);
  if (!bridge.attach(content) || !attach_url_opener(content)) {
    log::error(log::shell(), "error while building {}: the command bridge could not be registered", kProductName);
    g_object_unref(content);
    g_object_unref(context);
    return 1;
  }

  const MainWindow window = create_main_window(context, content, args.automation);
  if (args.automation) enable_automation(context, window.view);
  PageEvents events(window.view);
  // The window is on screen before the setup runs.
  gtk_widget_show_all(GTK_WIDGET(window.window));
  load_page(window.view);

  auto scheduler = std::make_shared<runtime::RealScheduler>();
  auto engine = run_setup(args, events.sink(), scheduler);
  if (!engine) {
    log::error(log::shell(), "error while running {}: {}", kProductName, engine.error());
    command_pool.shutdown();
    destroy_main_window();
    g_object_unref(content);
    g_object_unref(context);
    return 1;
  }
  engine_slot->publish(*engine);

  run_main_loop();

  engine::run_exit_handler(**engine);
  scheduler->stop();
  command_pool.shutdown();
  drain_main_context();
  destroy_main_window();
  g_object_unref(content);
  g_object_unref(context);
  return 0;
}

}  // namespace quorvel::lib
