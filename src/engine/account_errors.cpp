#include "engine/account_errors.hpp"

#include "engine/api_access.hpp"

namespace quorvel::engine {

commands::CommandError please_sign_in_again() { return {"UNAUTHORIZED", "Please sign in again.", {}}; }

commands::CommandError authenticated_call_failed(Engine& engine, const api::ApiError& error) {
  if (error.kind == api::ApiError::Kind::Unauthorized) mark_auth_expired(engine);
  return api::api_error_to_command_error(error);
}

}  // namespace quorvel::engine
