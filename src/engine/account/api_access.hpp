#pragma once
// How the engine's tasks and commands get a client for the signed-in session,
// renew its token, and react when the server no longer accepts it.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "api/api_client.hpp"
#include "engine/engine.hpp"

namespace quorvel::engine {

// None when signed out or when authentication has expired; a device session's
// client renews its token through `refresh_session`. `limit` bounds each of
// its requests. Call under the engine lock.
std::optional<api::ApiClient> make_api_client(const std::shared_ptr<Engine>& engine, const EngineState& state,
                                              std::optional<std::chrono::milliseconds> limit = std::nullopt);

// The renewal behind a device session's client: one at a time, and a
// renewal that already happened is reused without asking the server again.
Result<std::string, api::ApiError> refresh_session(const std::weak_ptr<Engine>& engine,
                                                   const std::string& rejected_token);

// The server no longer accepts the session: no authenticated request until
// the next sign-in, and the page hears it once. Takes the engine lock.
void mark_auth_expired(Engine& engine);
// The same with the lock already held.
void mark_auth_expired(Engine& engine, EngineState& state);

// Writes the session to the key-value store; false when the write failed.
// The keychain may take seconds: never call it under the engine lock.
bool persist_session(Engine& engine, const Session& session);

// Saves the engine's session as it is now if `user_id` is still the one
// signed in: copied under the engine lock, written after releasing it.
// False when someone else is signed in by then or the write failed.
bool persist_current_session(Engine& engine, const std::string& user_id);

}  // namespace quorvel::engine
