#pragma once
// Where the signed-in session lives between runs: the "session" row of the
// key-value table, with its access token in the desktop's keychain when there
// is one (the row then keeps every other member). A row that still carries
// its token, as written without a keychain, is read as it is.
#include <optional>
#include <string>

#include "credentials/secret_backend.hpp"
#include "db/store_error.hpp"
#include "engine/state/session.hpp"

namespace quorvel::db {
class LocalStore;
}

namespace quorvel::engine {

// The keychain account of a session's access token (the refresh token is
// filed under the bare user id).
std::string access_token_account(const std::string& user_id);

// The token goes to the keychain when it takes it, else into the row. Only a
// failure to write the row is an error.
db::StoreResult<Unit> save_session(db::LocalStore& store, credentials::SecretBackend* keychain,
                                   const Session& session);

// The stored session, or none when the row is absent, unreadable, malformed,
// or its token is in a keychain that cannot give it back.
std::optional<Session> read_stored_session(db::LocalStore& store, credentials::SecretBackend* keychain);

// Removes the session's access token from the keychain; failures are logged.
void forget_session_token(credentials::SecretBackend* keychain, const std::string& user_id);

}  // namespace quorvel::engine
