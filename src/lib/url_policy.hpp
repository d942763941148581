#pragma once
// Which links the app hands to the system browser.
#include <string_view>

namespace quorvel::lib {

// True only for a well-formed http or https URL with a host. Links can come
// from a server, so every other scheme (file:, javascript:, custom handlers
// registered on the desktop...) is refused.
bool is_openable_url(std::string_view url);

}  // namespace quorvel::lib
