#include "lib/page_events.hpp"

#include <optional>

#include "lib/event_script.hpp"
#include "util/json.hpp"
#include "util/log.hpp"

namespace quorvel::lib {

struct PageEvents::Target {
  GWeakRef view;  // thread-safe; read on the main thread only
  // The newest tick that arrived while the window was hidden (main thread only).
  std::optional<std::string> held_tick;
  // The thumbnail the page holds from the ticks (main thread only).
  std::string page_thumbnail;
  ~Target() { g_weak_ref_clear(&view); }
};

std::string tick_for_page(std::string& last_thumbnail, const std::string& payload_json) {
  Json tick = Json::parse(payload_json, nullptr, false);
  const Json* shot = tick.is_object() && tick.contains("lastScreenshot") ? &tick["lastScreenshot"] : nullptr;
  if (shot == nullptr || !shot->is_object() || !shot->contains("thumbnailDataUrl") ||
      !(*shot)["thumbnailDataUrl"].is_string()) {
    last_thumbnail.clear();
    return payload_json;
  }
  const auto& thumbnail = (*shot)["thumbnailDataUrl"].get_ref<const std::string&>();
  if (thumbnail != last_thumbnail) {
    last_thumbnail = thumbnail;
    return payload_json;
  }
  tick["lastScreenshot"].erase("thumbnailDataUrl");
  return tick.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

struct PendingEvent {
  std::shared_ptr<PageEvents::Target> target;
  std::string event;
  std::string payload;
};

struct Evaluation {
  std::string event;
};

constexpr const char* kTick = "quorvel://tick";

// A hidden page needs no redraw every second: its ticks wait, and the newest
// is delivered when the window shows again. Other events always go through.
bool window_shown(WebKitWebView* view) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (top == nullptr || !gtk_widget_get_visible(top)) return false;
  GdkWindow* window = gtk_widget_get_window(top);
  if (window == nullptr) return false;
  return (gdk_window_get_state(window) & (GDK_WINDOW_STATE_WITHDRAWN | GDK_WINDOW_STATE_ICONIFIED)) == 0;
}

void evaluate(WebKitWebView* view, const std::string& event, const std::string& payload);

void evaluate_tick(PageEvents::Target& target, WebKitWebView* view, const std::string& payload) {
  evaluate(view, kTick, tick_for_page(target.page_thumbnail, payload));
}

void on_evaluated(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Evaluation> evaluation(static_cast<Evaluation*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value != nullptr) g_object_unref(value);
  if (error != nullptr) {
    log::warn(log::host(), "emit {} failed: {}", evaluation->event, error->message);
    g_error_free(error);
  }
}

gboolean deliver(gpointer data) {
  auto* pending = static_cast<PendingEvent*>(data);
  try {
    auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&pending->target->view));
    if (view == nullptr) return G_SOURCE_REMOVE;  // the window is gone: nobody to tell
    if (pending->event == kTick && !window_shown(view)) {
      pending->target->held_tick = std::move(pending->payload);
    } else {
      if (pending->event == kTick) {
        pending->target->held_tick.reset();
        evaluate_tick(*pending->target, view, pending->payload);
      } else {
        evaluate(view, pending->event, pending->payload);
      }
    }
    g_object_unref(view);
  } catch (const std::exception& e) {
    log::warn(log::host(), "emit {} failed: {}", pending->event, e.what());
  }
  return G_SOURCE_REMOVE;
}

void free_pending(gpointer data) { delete static_cast<PendingEvent*>(data); }

void evaluate(WebKitWebView* view, const std::string& event, const std::string& payload) {
  if (!event_payload_ok(event, payload)) {
    log::warn(log::host(), "emit {} failed: {}", event, "the payload is not JSON");
    return;
  }
  // One constant function with the event as its arguments: the script engine
  // compiles it once, where a script with the payload pasted in is new text
  // to parse every second.
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert(&args, "name", "s", event.c_str());
  g_variant_dict_insert(&args, "payload", "s", payload.c_str());
  webkit_web_view_call_async_javascript_function(view, kEmitFunctionBody, -1, g_variant_dict_end(&args), nullptr,
                                                 nullptr, nullptr, on_evaluated, new Evaluation{event});
}

// Shown again: the page catches up with the newest state at once.
gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* target = static_cast<PageEvents::Target*>(data);
  const bool shown = (event->new_window_state & (GDK_WINDOW_STATE_WITHDRAWN | GDK_WINDOW_STATE_ICONIFIED)) == 0;
  if (!shown || !target->held_tick) return FALSE;
  auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&target->view));
  if (view == nullptr) return FALSE;
  std::string payload = std::move(*target->held_tick);
  target->held_tick.reset();
  evaluate_tick(*target, view, payload);
  g_object_unref(view);
  return FALSE;
}

// A new document starts without the thumbnail the last one held.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<PageEvents::Target*>(data)->page_thumbnail.clear();
}

}  // namespace

PageEvents::PageEvents(WebKitWebView* view) : target_(std::make_shared<Target>()) {
  g_weak_ref_init(&target_->view, view);
  load_handler_ = g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), target_.get());
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  g_weak_ref_init(&window_, GTK_IS_WINDOW(top) ? top : nullptr);
  if (GTK_IS_WINDOW(top)) {
    state_handler_ = g_signal_connect(top, "window-state-event", G_CALLBACK(on_window_state), target_.get());
  }
}

PageEvents::~PageEvents() {
  if (auto* window = static_cast<GtkWidget*>(g_weak_ref_get(&window_))) {
    g_signal_handler_disconnect(window, state_handler_);
    g_object_unref(window);
  }
  g_weak_ref_clear(&window_);
  if (auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&target_->view))) {
    g_signal_handler_disconnect(view, load_handler_);
    g_object_unref(view);
  }
  g_weak_ref_set(&target_->view, nullptr);
}

host::DesktopHost::EventSink PageEvents::sink() const {
  // Pending events share the target, so one that outlives PageEvents finds an
  // empty reference rather than freed memory.
  return [target = target_](const std::string& event, const std::string& payload_json) {
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, deliver, new PendingEvent{target, event, payload_json},
                               free_pending);
  };
}

}  // namespace quorvel::lib
