#include "lib/automation.hpp"

#include <gtk/gtk.h>

#include "lib/app_identity.hpp"
#include "lib/main_window.hpp"
#include "lib/quit.hpp"
#include "util/log.hpp"

namespace quorvel::lib {
namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer view) {
  return WEBKIT_WEB_VIEW(view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, kProductName);
  webkit_application_info_set_version(info, kVersionMajor, kVersionMinor, kVersionMicro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), view);
  log::info(log::shell(), "automation session {} started", webkit_automation_session_get_id(session));
}

void on_view_close(WebKitWebView*, gpointer) {
  // The driver ends its session by closing the browsing context and waits to
  // see it gone; then the app ends, through the same exit path as a quit.
  destroy_main_window();
  request_quit();
}

}  // namespace

void enable_automation(WebKitWebContext* context, WebKitWebView* view) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), nullptr);
}

}  // namespace quorvel::lib
