#pragma once
// Serves the embedded page under quorvel://localhost/ with its content
// security policy.
#include <gio/gio.h>
#include <webkit2/webkit2.h>

namespace quorvel::lib {

// Registers the scheme on `context` and marks it secure and CORS-enabled, so
// the page's module script loads from its own origin. `page` stays owned by
// the caller and must outlive the context.
void register_page_scheme(WebKitWebContext* context, GResource* page);

}  // namespace quorvel::lib
