#pragma once
// Opens links of the page in the system browser, http and https only.
#include <webkit2/webkit2.h>

#include <string>

namespace quorvel::lib {

inline constexpr const char* kUrlOpenerHandlerName = "quorvelOpen";

// Hands `url` to the desktop's default browser when it is openable; returns
// the shell's error text otherwise (and logs it). The launch itself runs
// asynchronously; its failure is logged.
std::string open_in_browser(const std::string& url);

// Registers window.webkit.messageHandlers.quorvelOpen: post the URL string;
// the promise resolves with {"ok": null} or {"error": text}.
bool attach_url_opener(WebKitUserContentManager* manager);

}  // namespace quorvel::lib
