#pragma once
// The one way the agent talks to its server: addressing, authorisation, time
// limits, classification of answers, and one token renewal per call.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/api_error.hpp"
#include "api/http_transport.hpp"
#include "util/json.hpp"
#include "util/result.hpp"
#include "util/version.hpp"

namespace quorvel::api {

// Surrounding Unicode white space and every trailing "/" removed.
std::string normalize_api_base(std::string_view typed);

// Settings every new client starts with; tests shorten the time-outs or trust
// a development server's certificate here.
HttpSettings default_http_settings();
void set_default_http_settings(HttpSettings settings);

using ApiResult = Result<Json, ApiError>;

// The bearer token, shared by copies of a client and replaced after a renewal.
class TokenHolder {
 public:
  explicit TokenHolder(std::optional<std::string> token) : token_(std::move(token)) {}
  std::optional<std::string> get() const {
    std::lock_guard lock(mutex_);
    return token_;
  }
  void set(std::string token) {
    std::lock_guard lock(mutex_);
    token_ = std::move(token);
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> token_;
};

class ApiClient {
 public:
  // Renews the access token, given the one the server rejected.
  using RefreshHook = std::function<Result<std::string, ApiError>(const std::string& rejected_token)>;

  ApiClient(std::string_view base_url, std::optional<std::string> token, RefreshHook refresh_hook = {},
            HttpSettings settings = default_http_settings());

  // One request to base + "/api/v1" + path. An empty 2xx body reads as null.
  ApiResult send(std::string_view method, std::string_view path, const std::optional<Json>& body = std::nullopt) const;
  // `send`, renewing an expired access token once and repeating the request.
  ApiResult send_with_refresh(std::string_view method, std::string_view path,
                              const std::optional<Json>& body = std::nullopt) const;

  // Raw bytes to an absolute URL (pre-signed storage), with its own headers,
  // no bearer token and its own time-out. The 2xx body is returned as text.
  Result<std::string, ApiError> put_bytes(const std::string& url, const std::string& bytes,
                                          const std::vector<std::pair<std::string, std::string>>& headers,
                                          std::chrono::milliseconds timeout) const;

  const std::string& base_url() const { return base_url_; }
  std::optional<std::string> token() const { return token_->get(); }
  bool has_refresh_hook() const { return static_cast<bool>(refresh_hook_); }

 private:
  struct Outcome {
    ApiResult result;
    bool token_expired = false;
  };
  Outcome exchange(std::string_view method, std::string_view path, const std::optional<Json>& body) const;

  std::string base_url_;
  std::shared_ptr<TokenHolder> token_;
  RefreshHook refresh_hook_;
  HttpSettings settings_;
};

// A record parsed from an answer; a parser's complaint becomes BadResponse.
template <typename T, typename Parser>
Result<T, ApiError> parse_answer(ApiResult answer, Parser&& parse) {
  if (!answer) return Err{std::move(answer).error()};
  auto parsed = parse(answer.value());
  if (!parsed) return Err{ApiError::bad_response(std::move(parsed).error())};
  return std::move(parsed).value();
}

}  // namespace quorvel::api
