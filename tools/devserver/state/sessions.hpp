#pragma once
// Sign-in sessions and their tokens. Only SHA-256 digests of tokens are kept,
// so the database file alone does not let anyone sign in.
#include <cstdint>
#include <optional>
#include <string>

#include "db/connection.hpp"

namespace quorvel::devserver {

struct TokenLifetimes {
  std::int64_t access_seconds = 900;
  std::int64_t refresh_seconds = 30 * 86'400;
};

struct IssuedTokens {
  std::string session_id;
  std::string access_token;
  std::int64_t access_expires_ms = 0;
  // Empty for a password session, which has no refresh token.
  std::string refresh_token;
  std::int64_t refresh_expires_ms = 0;
};

// A session for a password sign-in: one access token, nothing to renew it with.
db::StoreResult<IssuedTokens> open_password_session(db::Connection& conn,
                                                    const std::string& user_id,
                                                    const TokenLifetimes& lifetimes,
                                                    std::int64_t now_ms);

// A device session: an access token and a refresh token bound to the device row.
db::StoreResult<IssuedTokens> open_device_session(db::Connection& conn, const std::string& user_id,
                                                  const std::string& device_row_id,
                                                  const TokenLifetimes& lifetimes,
                                                  std::int64_t now_ms);

struct Rotated {
  IssuedTokens tokens;
  std::string user_id;
};
// Exchanges a refresh token for a new access token and a new refresh token;
// the presented one stops working. nullopt: unknown, used up, revoked or expired.
db::StoreResult<std::optional<Rotated>> rotate_refresh_token(db::Connection& conn,
                                                             const std::string& refresh_token,
                                                             const TokenLifetimes& lifetimes,
                                                             std::int64_t now_ms);

enum class TokenState { Valid, Unknown, Expired, Revoked };

struct TokenCheck {
  TokenState state = TokenState::Unknown;
  std::string session_id;
  std::string user_id;
  std::optional<std::string> device_row_id;
};
db::StoreResult<TokenCheck> check_access_token(db::Connection& conn, const std::string& token,
                                               std::int64_t now_ms);

// Ends the session: its access tokens and its refresh token stop working.
db::StoreResult<Unit> revoke_session(db::Connection& conn, const std::string& session_id);

// Makes every access token issued so far expired (refresh tokens keep working).
db::StoreResult<int> expire_all_access_tokens(db::Connection& conn, std::int64_t now_ms);

}  // namespace quorvel::devserver
