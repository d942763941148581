#include "lib/page_assets.hpp"

#include <array>

namespace quorvel::lib {
namespace {

struct Entry {
  std::string_view path;
  const char* content_type;
};

// The page build emits exactly these files; serving a fixed list keeps any
// other resource path (and any path trickery) out of reach.
constexpr std::array<Entry, 4> kAssets{{
    {"/index.html", "text/html"},
    {"/assets/app.js", "text/javascript"},
    {"/assets/app.css", "text/css"},
    {"/quorvel.svg", "image/svg+xml"},
}};

}  // namespace

std::optional<PageAsset> find_page_asset(std::string_view request_path) {
  if (request_path.empty() || request_path == "/") request_path = "/index.html";
  for (const Entry& e : kAssets) {
    if (e.path == request_path) return PageAsset{std::string(kPageResourcePrefix) + std::string(e.path), e.content_type};
  }
  return std::nullopt;
}

}  // namespace quorvel::lib
