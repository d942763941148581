#include "lib/url_opener.hpp"

#include <gio/gio.h>

#include "lib/url_policy.hpp"
#include "lib/system_allocator.hpp"
#include "util/json.hpp"
#include "util/log.hpp"

namespace quorvel::lib {
namespace {

void on_launched(GObject*, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
    log::warn(log::shell(), "could not open the link in the browser: {}", error->message);
    g_error_free(error);
  }
}

// The scheme alone: a full link may carry a sign-in code, which stays out of the log.
std::string scheme_of(const std::string& url) {
  char* scheme = g_uri_parse_scheme(url.c_str());
  std::string text = scheme ? scheme : "none";
  g_free(scheme);
  return text;
}

std::string envelope(const std::string& error) {
  Json j = Json::object();
  if (error.empty()) {
    j["ok"] = nullptr;
  } else {
    j["error"] = error;
  }
  return j.dump();
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  try {
    std::string error = "the link to open must be a string";
    if (jsc_value_is_string(value)) {
      char* url = jsc_value_to_string(value);
      error = open_in_browser(url);
      g_free(url);
    } else {
      log::warn(log::shell(), "refused to open a link: {}", error);
    }
    JSCValue* answer = jsc_value_new_from_json(jsc_value_get_context(value), envelope(error).c_str());
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
  } catch (const std::exception& e) {
    log::error(log::shell(), "opening a link failed: {}", e.what());
    webkit_script_message_reply_return_error_message(reply, e.what());
  }
  return TRUE;
}

}  // namespace

std::string open_in_browser(const std::string& url) {
  if (!is_openable_url(url)) {
    log::warn(log::shell(), "refused to open a link with scheme {}: only http and https links are opened",
                      scheme_of(url));
    return "only http and https links can be opened";
  }
  GAppLaunchContext* context = g_app_launch_context_new();
  leave_switch_out_of(context);
  g_app_info_launch_default_for_uri_async(url.c_str(), context, nullptr, on_launched, nullptr);
  g_object_unref(context);
  return {};
}

bool attach_url_opener(WebKitUserContentManager* manager) {
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(manager, kUrlOpenerHandlerName,
                                                                               nullptr)) {
    return false;
  }
  // Appended, not added: GCC 12 misreads operator+ here (-Warray-bounds).
  std::string signal = "script-message-with-reply-received::";
  signal.append(kUrlOpenerHandlerName);
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), nullptr);
  return true;
}

}  // namespace quorvel::lib
