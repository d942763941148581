#pragma once
// Lets WebKitWebDriver drive the real window (only with --automation).
#include <webkit2/webkit2.h>

namespace quorvel::lib {

// Allows automation on `context` and answers every automation session with
// `view`, which must have been created as controlled by automation. When the
// driver closes the view, the app quits.
void enable_automation(WebKitWebContext* context, WebKitWebView* view);

}  // namespace quorvel::lib
