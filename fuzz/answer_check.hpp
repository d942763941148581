#pragma once
// What every server answer owes the agent, whichever reader comes after: an
// accepted body is nested no deeper than the bound, a refused one is reported
// by where it broke (never by the text there, which may hold a token), and an
// error the page may show is valid UTF-8.
#include <algorithm>
#include <cstddef>
#include <regex>
#include <string>
#include <string_view>

#include "api/api_client.hpp"
#include "fuzz_check.hpp"
#include "util/bounded_json.hpp"

namespace quorvel::fuzz {

// Levels of arrays and objects; a scalar is 0.
inline std::size_t json_depth(const Json& j) {
  if (!j.is_structured()) return 0;
  std::size_t deepest = 0;
  for (const Json& e : j) deepest = std::max(deepest, json_depth(e));
  return deepest + 1;
}

inline void check_error(const api::ApiError& e, long status, std::string_view body) {
  require(valid_utf8(e.text()), "an error's text is valid UTF-8");
  switch (e.kind) {
    case api::ApiError::Kind::Network: require(false, "no network error without a network"); break;
    case api::ApiError::Kind::Unauthorized: require(status == 401, "unauthorised only on 401"); break;
    case api::ApiError::Kind::Server:
      require(e.status == status && (status < 200 || status > 299), "a server error keeps its non-2xx status");
      if (char_count(e.message) > 300) {
        require(util::parse_bounded_json(body).ok(), "an error body that is not JSON is cut to 300 characters");
      }
      break;
    case api::ApiError::Kind::BadResponse: break;
  }
}

// The client's own verdict on a body, before any reader sees it.
inline void check_answer(const api::ApiResult& answer, long status, std::string_view body) {
  if (answer) {
    require(status >= 200 && status <= 299, "only a 2xx answer is a value");
    require(json_depth(*answer) <= util::kMaxJsonDepth, "an accepted answer within the depth bound");
    return;
  }
  const api::ApiError& e = answer.error();
  check_error(e, status, body);
  if (e.kind == api::ApiError::Kind::BadResponse) {
    static const std::regex shape(
        "invalid JSON at byte [0-9]+|invalid JSON \\(error [0-9]+\\)|JSON nested deeper than 64 levels");
    require(std::regex_match(e.message, shape), "a refused body is named by position only");
  }
}

// A reader's verdict: a value, or the client's error passed on, or its own
// complaint as a bad response.
template <typename T>
void check_read(const api::ApiResult& answer, const Result<T, api::ApiError>& read) {
  if (!answer) {
    require(!read && read.error().kind == answer.error().kind && read.error().message == answer.error().message,
            "a failed answer stays the same failure");
    return;
  }
  if (!read) {
    require(read.error().kind == api::ApiError::Kind::BadResponse, "a reader's complaint is a bad response");
    require(valid_utf8(read.error().message), "a reader's complaint is valid UTF-8");
  }
}

}  // namespace quorvel::fuzz
