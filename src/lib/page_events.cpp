#include "lib/page_events.hpp"

#include "lib/event_script.hpp"
#include "util/log.hpp"

namespace quorvel::lib {

struct PageEvents::Target {
  GWeakRef view;  // thread-safe; read on the main thread only
  ~Target() { g_weak_ref_clear(&view); }
};

namespace {

struct PendingEvent {
  std::shared_ptr<PageEvents::Target> target;
  std::string event;
  std::string payload;
};

struct Evaluation {
  std::string event;
};

void on_evaluated(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Evaluation> evaluation(static_cast<Evaluation*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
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
    if (auto script = event_script(pending->event, pending->payload)) {
      webkit_web_view_evaluate_javascript(view, script->c_str(), static_cast<gssize>(script->size()), nullptr,
                                          nullptr, nullptr, on_evaluated, new Evaluation{pending->event});
    } else {
      log::warn(log::host(), "emit {} failed: {}", pending->event, "the payload is not JSON");
    }
    g_object_unref(view);
  } catch (const std::exception& e) {
    log::warn(log::host(), "emit {} failed: {}", pending->event, e.what());
  }
  return G_SOURCE_REMOVE;
}

void free_pending(gpointer data) { delete static_cast<PendingEvent*>(data); }

}  // namespace

PageEvents::PageEvents(WebKitWebView* view) : target_(std::make_shared<Target>()) {
  g_weak_ref_init(&target_->view, view);
}

PageEvents::~PageEvents() { g_weak_ref_set(&target_->view, nullptr); }

host::DesktopHost::EventSink PageEvents::sink() const {
  // Pending events share the target, so one that outlives PageEvents finds an
  // empty reference rather than freed memory.
  return [target = target_](const std::string& event, const std::string& payload_json) {
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, deliver, new PendingEvent{target, event, payload_json},
                               free_pending);
  };
}

}  // namespace quorvel::lib
