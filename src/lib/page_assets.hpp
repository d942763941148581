#pragma once
// The page's files as the window serves them: which request paths exist,
// where each lives among the embedded resources and what type it has.
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::lib {

inline constexpr const char* kPageScheme = "quorvel";
inline constexpr const char* kPageHost = "localhost";
inline constexpr const char* kPageUri = "quorvel://localhost/index.html";
inline constexpr const char* kPageResourcePrefix = "/com/pembra/quorvel/page";

// http://ipc.localhost is the command bridge's origin; the bridge itself is a
// script message handler, which the policy does not govern.
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; "
    "connect-src ipc: http://ipc.localhost";

struct PageAsset {
  std::string resource_path;
  const char* content_type;
};

// The asset behind a request path ("/index.html", "/assets/app.js"...), or
// nullopt for anything the page does not ship.
std::optional<PageAsset> find_page_asset(std::string_view request_path);

}  // namespace quorvel::lib
