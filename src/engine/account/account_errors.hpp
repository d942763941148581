#pragma once
// Failures the account, policy and project commands share.
#include "api/api_error.hpp"
#include "engine/command_error.hpp"

namespace quorvel::engine {

class Engine;

// A command that needs the server while no client can be built (signed out,
// or the session was rejected): nothing is sent.
engine::CommandError please_sign_in_again();

// The command's answer to a failed authenticated call. A rejected session is
// marked expired first (takes the engine lock).
engine::CommandError authenticated_call_failed(Engine& engine, const api::ApiError& error);

}  // namespace quorvel::engine
