#include "lib/page_scheme.hpp"

#include <libsoup/soup.h>

#include <string>

#include "lib/page_assets.hpp"
#include "util/log.hpp"

namespace quorvel::lib {
namespace {

void finish(WebKitURISchemeRequest* request, GInputStream* body, gint64 length, guint status,
            const char* reason, const char* content_type) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, length);
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void finish_not_found(WebKitURISchemeRequest* request) {
  GInputStream* empty = g_memory_input_stream_new();
  finish(request, empty, 0, 404, "Not Found", "text/plain");
  g_object_unref(empty);
}

bool is_page_host(const char* uri) {
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return false;
  const char* host = g_uri_get_host(parsed);
  const bool ok = host != nullptr && g_ascii_strcasecmp(host, kPageHost) == 0;
  g_uri_unref(parsed);
  return ok;
}

void serve(WebKitURISchemeRequest* request, GResource* page) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const auto asset = is_page_host(uri) ? find_page_asset(path ? path : "") : std::nullopt;
  if (!asset) {
    log::warn(log::shell(), "no page asset for {}", uri ? uri : "");
    finish_not_found(request);
    return;
  }
  GError* error = nullptr;
  GBytes* bytes = g_resource_lookup_data(page, asset->resource_path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &error);
  if (bytes == nullptr) {
    // The page build ships every listed file; a miss means a broken build.
    log::error(log::shell(), "page asset {} is missing: {}", asset->resource_path, error->message);
    g_error_free(error);
    finish_not_found(request);
    return;
  }
  const auto length = static_cast<gint64>(g_bytes_get_size(bytes));
  GInputStream* body = g_memory_input_stream_new_from_bytes(bytes);
  finish(request, body, length, 200, "OK", asset->content_type);
  g_object_unref(body);
  g_bytes_unref(bytes);
}

void on_request(WebKitURISchemeRequest* request, gpointer page) {
  try {
    serve(request, static_cast<GResource*>(page));
  } catch (const std::exception& e) {
    log::error(log::shell(), "serving {} failed: {}", webkit_uri_scheme_request_get_uri(request), e.what());
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, e.what());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  }
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, GResource* page) {
  webkit_web_context_register_uri_scheme(context, kPageScheme, on_request, page, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
}

}  // namespace quorvel::lib
