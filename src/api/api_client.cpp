#include "api/api_client.hpp"

#include "util/bounded_json.hpp"
#include "util/text.hpp"

namespace quorvel::api {
namespace {

constexpr std::size_t kLongestCode = 100;
constexpr std::size_t kLongestMessage = 1000;

std::mutex g_settings_mutex;
HttpSettings g_settings;

// The server's error body, when it has the expected form.
std::optional<ApiError> parse_error_body(std::uint16_t status, const std::string& body) {
  const auto parsed = util::parse_bounded_json(body);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json& j = *parsed;
  const auto error = j.find("error");
  if (error == j.end() || !error->is_object()) return std::nullopt;
  const auto code = error->find("code");
  const auto message = error->find("message");
  if (code == error->end() || !code->is_string() || message == error->end() || !message->is_string()) {
    return std::nullopt;
  }
  ErrorDetails details;
  if (const auto d = error->find("details"); d != error->end()) details = ErrorDetails::from_json(*d);
  // A server's texts reach the page and the log; a megabyte of them helps nobody.
  return ApiError::server(status, std::string(util::first_chars(code->get_ref<const std::string&>(), kLongestCode)),
                          std::string(util::first_chars(message->get_ref<const std::string&>(), kLongestMessage)),
                          std::move(details));
}

ApiError server_error(std::uint16_t status, const std::string& body) {
  if (auto parsed = parse_error_body(status, body)) return *std::move(parsed);
  // Cut first, then mended: the page, the log and the snapshot get valid UTF-8.
  return ApiError::server(status, "HTTP_ERROR", util::to_valid_utf8(util::first_chars(body, 300)));
}

}  // namespace

std::string normalize_api_base(std::string_view typed) {
  std::string_view s = util::trim_unicode(typed);
  // Until neither is left at the end: "https://x\n/" would otherwise keep its
  // line break, and normalising it again would give another address.
  for (std::size_t before = s.size() + 1; s.size() != before;) {
    before = s.size();
    while (!s.empty() && s.back() == '/') s.remove_suffix(1);
    s = util::trim_unicode(s);
  }
  return std::string(s);
}

HttpSettings default_http_settings() {
  std::lock_guard lock(g_settings_mutex);
  return g_settings;
}

void set_default_http_settings(HttpSettings settings) {
  std::lock_guard lock(g_settings_mutex);
  g_settings = std::move(settings);
}

ApiClient::ApiClient(std::string_view base_url, std::optional<std::string> token, RefreshHook refresh_hook,
                     HttpSettings settings)
    : base_url_(normalize_api_base(base_url)),
      token_(std::make_shared<TokenHolder>(std::move(token))),
      refresh_hook_(std::move(refresh_hook)),
      settings_(std::move(settings)) {}

ApiClient::Outcome ApiClient::exchange(std::string_view method, std::string_view path,
                                       const std::optional<Json>& body) const {
  HttpRequest req;
  req.method = std::string(method);
  req.url = base_url_ + "/api/v1" + std::string(path);
  req.headers.emplace_back("Accept", "application/json");
  if (body) {
    try {
      req.body = body->dump();
    } catch (const std::exception& e) {
      return {Err{ApiError::network(std::string("the request body could not be written: ") + e.what())}};
    }
    req.headers.emplace_back("Content-Type", "application/json");
  }
  const std::optional<std::string> token = token_->get();
  if (token) req.authorization = util::SensitiveText("Bearer " + *token);

  auto response = perform_http(req, settings_, kUserAgent);
  if (!response) return {Err{ApiError::network(std::move(response).error())}};
  const auto status = static_cast<std::uint16_t>(response->status);
  const std::string& text = response->body;
  // The status decides first: a body dropped for its size only means there
  // is no record and no error body to read, and its size says what it was.
  const bool cut = response->too_large;
  const std::string too_large = "the answer is larger than " +
                                std::to_string(settings_.max_body_bytes / (1024 * 1024)) + " MB";

  if (status >= 200 && status <= 299) {
    if (cut) return {Err{ApiError::bad_response(too_large)}};
    if (text.empty()) return {Json(nullptr)};
    auto parsed = util::parse_bounded_json(text);
    if (!parsed) return {Err{ApiError::bad_response(std::move(parsed).error())}};
    return {std::move(parsed).value()};
  }
  if (status == 401 && token) {
    const auto parsed = parse_error_body(status, text);
    if (parsed && parsed->code == "TOKEN_EXPIRED") return {Err{ApiError::unauthorized()}, true};
    return {Err{ApiError::unauthorized()}};
  }
  if (cut) return {Err{ApiError::server(status, "HTTP_ERROR", too_large)}};
  return {Err{server_error(status, text)}};
}

ApiResult ApiClient::send(std::string_view method, std::string_view path, const std::optional<Json>& body) const {
  Outcome o = exchange(method, path, body);
  return std::move(o.result);
}

ApiResult ApiClient::send_with_refresh(std::string_view method, std::string_view path,
                                       const std::optional<Json>& body) const {
  const std::optional<std::string> sent_with = token_->get();
  Outcome first = exchange(method, path, body);
  if (!first.token_expired) return std::move(first.result);
  if (!refresh_hook_ || !sent_with) return Err{ApiError::unauthorized()};
  auto renewed = refresh_hook_(*sent_with);
  if (!renewed) return Err{std::move(renewed).error()};
  token_->set(std::move(renewed).value());
  Outcome second = exchange(method, path, body);
  // Never a second renewal for the same call.
  if (second.token_expired) return Err{ApiError::unauthorized()};
  return std::move(second.result);
}

Result<std::string, ApiError> ApiClient::put_bytes(const std::string& url, const std::string& bytes,
                                                   const std::vector<std::pair<std::string, std::string>>& headers,
                                                   std::chrono::milliseconds timeout) const {
  HttpRequest req;
  req.method = "PUT";
  req.url = url;
  req.headers = headers;
  req.body = bytes;
  HttpSettings settings = settings_;
  settings.overall_timeout = timeout;
  auto response = perform_http(req, settings, kUserAgent);
  if (!response) return Err{ApiError::network(std::move(response).error())};
  const auto status = static_cast<std::uint16_t>(response->status);
  if (status >= 200 && status <= 299) return std::move(response->body);
  // Storage is not our API: its answer is kept as it came, cut to 300 characters.
  return Err{ApiError::server(status, "HTTP_ERROR", util::to_valid_utf8(util::first_chars(response->body, 300)))};
}

}  // namespace quorvel::api
