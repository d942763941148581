#include "api/api_error.hpp"

namespace quorvel::api {

std::string ApiError::text() const {
  switch (kind) {
    case Kind::Network: return "network: " + message;
    case Kind::Unauthorized: return "session expired";
    case Kind::Server: return std::to_string(status) + ": " + code + " \u2014 " + message;
    case Kind::BadResponse: return "unexpected response: " + message;
  }
  return message;
}

commands::CommandError api_error_to_command_error(const ApiError& e) {
  switch (e.kind) {
    case ApiError::Kind::Network:
      return {"OFFLINE", "Cannot reach the Quorvel server: " + e.message, {}};
    case ApiError::Kind::Unauthorized:
      return {"UNAUTHORIZED", "Your session expired \u2014 please sign in again.", {}};
    case ApiError::Kind::Server: {
      // A server error may point at a page where the user can fix its cause.
      std::optional<std::string> settings_url;
      if (e.details && e.details->is_object()) {
        const auto it = e.details->find("settingsUrl");
        if (it != e.details->end() && it->is_string()) settings_url = it->get<std::string>();
      }
      return {e.code, e.message, settings_url};
    }
    case ApiError::Kind::BadResponse:
      return {"BAD_RESPONSE", e.message, {}};
  }
  return {"INTERNAL", e.message, {}};
}

}  // namespace quorvel::api
