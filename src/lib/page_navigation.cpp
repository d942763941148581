#include "lib/page_navigation.hpp"

#include <string>

#include "lib/page_assets.hpp"
#include "lib/url_opener.hpp"
#include "util/log.hpp"

namespace quorvel::lib {
namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  try {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string target = uri ? uri : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && (is_page_uri(target) || target == "about:blank")) {
      return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
        webkit_navigation_action_is_user_gesture(action)) {
      open_in_browser(target);
    }
  } catch (const std::exception& e) {
    log::error(log::shell(), "navigation check failed: {}", e.what());
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

}  // namespace

bool is_page_uri(std::string_view uri) {
  // Appended, not added: GCC 12 misreads chained operator+ here (-Warray-bounds).
  std::string origin = kPageScheme;
  origin.append("://").append(kPageHost).append("/");
  return uri.substr(0, origin.size()) == origin;
}

void keep_view_on_page(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

}  // namespace quorvel::lib
