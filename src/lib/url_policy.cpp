#include "lib/url_policy.hpp"

#include <glib.h>

#include <string>

namespace quorvel::lib {

bool is_openable_url(std::string_view url) {
  if (url.empty()) return false;
  // GUri lets raw spaces and control bytes through; a link that carries them
  // is malformed, and a browser would only guess at what it meant.
  for (const char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) return false;
  }
  const std::string text(url);
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return false;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  const bool web = scheme != nullptr &&
                   (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0);
  const bool has_host = host != nullptr && host[0] != '\0';
  g_uri_unref(uri);
  return web && has_host;
}

}  // namespace quorvel::lib
