#include "engine/account/account_errors.hpp"

#include "engine/account/api_access.hpp"
#include "engine/api_error_message.hpp"

namespace quorvel::engine {

engine::CommandError please_sign_in_again() { return {"UNAUTHORIZED", "Please sign in again.", {}}; }

engine::CommandError authenticated_call_failed(Engine& engine, const api::ApiError& error) {
  if (error.kind == api::ApiError::Kind::Unauthorized) mark_auth_expired(engine);
  return api_error_to_command_error(error);
}

}  // namespace quorvel::engine
