#pragma once
// Which applications are web browsers, and which of their windows are
// private-browsing windows that no site may be taken from.
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::sites {

// White space runs become single spaces, lower-cased, without a final
// ".exe": "Google  Chrome.exe" is "google chrome".
std::string normalized_app_name(std::string_view name);

bool is_browser(std::string_view app);

// The lower-cased title carries one of the browsers' private-window markers.
bool is_private_browsing(std::string_view title);

// A title's tail after its last separator names the browser: a browser name,
// a browser name followed by more ("Mozilla Firefox Private Browsing"), or a
// private-window marker.
bool names_browser(std::string_view tail);

}  // namespace quorvel::sites
