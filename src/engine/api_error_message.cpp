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
      return {e.code, e.message, e.details.settings_url};
    }
    case api::ApiError::Kind::BadResponse:
      return {"BAD_RESPONSE", e.message, {}};
  }
  return {"INTERNAL", e.message, {}};
}

}  // namespace quorvel::engine
