#include "engine/api_error_message.hpp"

#include <optional>
#include <string>

namespace quorvel::engine {

CommandError api_error_to_command_error(const api::ApiError& e) {
  switch (e.kind) {
    case api::ApiError::Kind::Network:
      return {"OFFLINE", "Cannot reach the Quorvel server: " + e.message, {}};
    case api::ApiError::Kind::Unauthorized:
      return {"UNAUTHORIZED", "Your session expired \u2014 please sign in again.", {}};
    case api::ApiError::Kind::Server: {
      // A server error may point at a page where the user can fix its cause.
      std::optional<std::string> settings_url;
      if (e.details && e.details->is_object()) {
        const auto it = e.details->find("settingsUrl");
        if (it != e.details->end() && it->is_string()) settings_url = it->get<std::string>();
      }
      return {e.code, e.message, settings_url};
    }
    case api::ApiError::Kind::BadResponse:
      return {"BAD_RESPONSE", e.message, {}};
  }
  return {"INTERNAL", e.message, {}};
}

}  // namespace quorvel::engine
