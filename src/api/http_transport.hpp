#pragma once
// One HTTP exchange over libcurl: a fresh easy handle per request, whole body
// read into memory. Knows nothing about our API.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "util/result.hpp"
#include "util/sensitive_text.hpp"

namespace quorvel::api {

struct HttpSettings {
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds overall_timeout{30'000};
  // A certificate authority bundle (PEM) to verify servers against instead of
  // the default bundle (the system's certificate directory stays trusted),
  // e.g. a development server's self-signed certificate.
  std::optional<std::string> extra_ca_file;
  // No answer of our API comes near this; a bigger one (or one that inflates
  // past it) is cut off rather than held in memory.
  std::size_t max_body_bytes = 8 * 1024 * 1024;
};

struct HttpRequest {
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  // The bearer header's value: sent, never logged or echoed.
  std::optional<util::SensitiveText> authorization;
};

struct HttpResponse {
  long status = 0;
  std::string body;
  bool too_large = false;  // the body went past max_body_bytes and was dropped
};

// The transport error's text on failure (connection refused, time-out, TLS...).
Result<HttpResponse, std::string> perform_http(const HttpRequest& request, const HttpSettings& settings,
                                               const std::string& user_agent);

}  // namespace quorvel::api
