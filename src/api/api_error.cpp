#include "api/api_error.hpp"

#include "util/text.hpp"

namespace quorvel::api {
namespace {

// Far above any real link, device name or batch of screenshot ids.
constexpr std::size_t kLongestText = 2048;
constexpr std::size_t kMostMissing = 1000;

std::optional<std::string> text_member(const Json& details, const char* name) {
  const auto it = details.find(name);
  if (it == details.end() || !it->is_string()) return std::nullopt;
  return std::string(util::first_chars(it->get_ref<const std::string&>(), kLongestText));
}

}  // namespace

ErrorDetails ErrorDetails::from_json(const Json& details) {
  ErrorDetails out;
  if (!details.is_object()) return out;
  out.settings_url = text_member(details, "settingsUrl");
  out.device_name = text_member(details, "deviceName");
  if (const auto missing = details.find("missing"); missing != details.end() && missing->is_array()) {
    for (const Json& id : *missing) {
      if (out.missing.size() == kMostMissing) break;
      if (id.is_string() && id.get_ref<const std::string&>().size() <= kLongestText) out.missing.push_back(id.get<std::string>());
    }
  }
  return out;
}

std::string ApiError::text() const {
  switch (kind) {
    case Kind::Network: return "network: " + message;
    case Kind::Unauthorized: return "session expired";
    case Kind::Server: return std::to_string(status) + ": " + code + " \u2014 " + message;
    case Kind::BadResponse: return "unexpected response: " + message;
  }
  return message;
}


}  // namespace quorvel::api
