#pragma once
// Keeps the web view on the app's own page.
#include <string_view>

#include <webkit2/webkit2.h>

namespace quorvel::lib {

// True for a URI on the page's origin (quorvel://localhost/...).
bool is_page_uri(std::string_view uri);

// Refuses every navigation away from the page's origin; a link the user
// clicked goes to the system browser instead (when it is http or https).
void keep_view_on_page(WebKitWebView* view);

}  // namespace quorvel::lib
