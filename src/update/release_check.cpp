#include "update/release_check.hpp"

#include "update/release_description.hpp"
#include "util/version.hpp"

namespace quorvel::update {

Result<std::optional<UpdateRelease>, std::string> check_for_release(const std::string& endpoint,
                                                                    api::HttpSettings settings) {
  settings.max_body_bytes = kMaxDescriptionBytes;
  api::HttpRequest request;
  request.method = "GET";
  request.url = endpoint;
  request.headers = {{"Accept", "application/json"}};
  auto answer = api::perform_http(request, settings, kUserAgent);
  if (!answer) return Err{std::move(answer).error()};
  if (answer->too_large) {
    return Err{"the update description is larger than " + std::to_string(kMaxDescriptionBytes) + " bytes"};
  }
  if (answer->status < 200 || answer->status > 299) {
    return Err{"the update server answered with status " + std::to_string(answer->status)};
  }
  if (answer->status == 204 || answer->body.find_first_not_of(" \t\r\n") == std::string::npos) {
    return std::optional<UpdateRelease>();
  }
  return read_release_description(answer->body, kAgentVersion);
}

}  // namespace quorvel::update
