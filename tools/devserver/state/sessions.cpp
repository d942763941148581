#include "state/sessions.hpp"

#include "state/crypto.hpp"
#include "db/transaction.hpp"
#include "util/uuid.hpp"

namespace quorvel::devserver {
namespace {

constexpr std::size_t kTokenBytes = 32;

db::StoreResult<IssuedTokens> add_access_token(db::Connection& conn, IssuedTokens t,
                                               const TokenLifetimes& lifetimes,
                                               std::int64_t now_ms) {
  t.access_token = "qat_" + random_token(kTokenBytes);
  t.access_expires_ms = now_ms + lifetimes.access_seconds * 1000;
  auto done = conn.execute(
      "INSERT INTO access_tokens (token_hash, session_id, expires_at_ms) VALUES (?1, ?2, ?3)",
      sha256_hex(t.access_token), t.session_id, t.access_expires_ms);
  if (!done) return Err{std::move(done).error()};
  return t;
}

}  // namespace

db::StoreResult<IssuedTokens> open_password_session(db::Connection& conn,
                                                    const std::string& user_id,
                                                    const TokenLifetimes& lifetimes,
                                                    std::int64_t now_ms) {
  IssuedTokens t;
  t.session_id = util::new_uuid_v4();
  auto done = conn.execute(
      "INSERT INTO sessions (id, user_id, device_row_id, refresh_hash, refresh_expires_at_ms, "
      "created_at) VALUES (?1, ?2, NULL, NULL, NULL, ?3)",
      t.session_id, user_id, now_ms);
  if (!done) return Err{std::move(done).error()};
  return add_access_token(conn, std::move(t), lifetimes, now_ms);
}

db::StoreResult<IssuedTokens> open_device_session(db::Connection& conn, const std::string& user_id,
                                                  const std::string& device_row_id,
                                                  const TokenLifetimes& lifetimes,
                                                  std::int64_t now_ms) {
  IssuedTokens t;
  t.session_id = util::new_uuid_v4();
  t.refresh_token = "qrt_" + random_token(kTokenBytes);
  t.refresh_expires_ms = now_ms + lifetimes.refresh_seconds * 1000;
  auto done = conn.execute(
      "INSERT INTO sessions (id, user_id, device_row_id, refresh_hash, refresh_expires_at_ms, "
      "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      t.session_id, user_id, device_row_id, sha256_hex(t.refresh_token), t.refresh_expires_ms,
      now_ms);
  if (!done) return Err{std::move(done).error()};
  return add_access_token(conn, std::move(t), lifetimes, now_ms);
}

db::StoreResult<std::optional<Rotated>> rotate_refresh_token(db::Connection& conn,
                                                             const std::string& refresh_token,
                                                             const TokenLifetimes& lifetimes,
                                                             std::int64_t now_ms) {
  auto tx = db::begin_transaction(conn);
  if (!tx) return Err{std::move(tx).error()};
  auto row = conn.query_row(
      "SELECT id, user_id, refresh_expires_at_ms FROM sessions "
      "WHERE refresh_hash = ?1 AND revoked = 0",
      sha256_hex(refresh_token));
  if (!row) return Err{std::move(row).error()};
  if (!*row || (*row)->int64_at(2) <= now_ms) return std::optional<Rotated>{};

  Rotated r;
  r.tokens.session_id = (*row)->text_at(0).value_or("");
  r.user_id = (*row)->text_at(1).value_or("");
  r.tokens.refresh_token = "qrt_" + random_token(kTokenBytes);
  r.tokens.refresh_expires_ms = now_ms + lifetimes.refresh_seconds * 1000;
  // Replacing the digest is what retires the presented token.
  auto done = conn.execute(
      "UPDATE sessions SET refresh_hash = ?2, refresh_expires_at_ms = ?3 WHERE id = ?1",
      r.tokens.session_id, sha256_hex(r.tokens.refresh_token), r.tokens.refresh_expires_ms);
  if (!done) return Err{std::move(done).error()};
  auto issued = add_access_token(conn, std::move(r.tokens), lifetimes, now_ms);
  if (!issued) return Err{std::move(issued).error()};
  r.tokens = std::move(issued).value();
  auto committed = tx->commit();
  if (!committed) return Err{std::move(committed).error()};
  return std::optional<Rotated>{std::move(r)};
}

db::StoreResult<TokenCheck> check_access_token(db::Connection& conn, const std::string& token,
                                               std::int64_t now_ms) {
  auto row = conn.query_row(
      "SELECT s.id, s.user_id, s.device_row_id, s.revoked, a.expires_at_ms "
      "FROM access_tokens a JOIN sessions s ON s.id = a.session_id WHERE a.token_hash = ?1",
      sha256_hex(token));
  if (!row) return Err{std::move(row).error()};
  TokenCheck c;
  if (!*row) return c;
  const db::Row& r = **row;
  c.session_id = r.text_at(0).value_or("");
  c.user_id = r.text_at(1).value_or("");
  c.device_row_id = r.text_at(2);
  if (r.int64_at(3) != 0) {
    c.state = TokenState::Revoked;
  } else if (r.int64_at(4) <= now_ms) {
    c.state = TokenState::Expired;
  } else {
    c.state = TokenState::Valid;
  }
  return c;
}

db::StoreResult<Unit> revoke_session(db::Connection& conn, const std::string& session_id) {
  auto done = conn.execute("UPDATE sessions SET revoked = 1, refresh_hash = NULL WHERE id = ?1",
                           session_id);
  if (!done) return Err{std::move(done).error()};
  return ok_unit;
}

db::StoreResult<int> expire_all_access_tokens(db::Connection& conn, std::int64_t now_ms) {
  return conn.execute("UPDATE access_tokens SET expires_at_ms = ?1 WHERE expires_at_ms > ?1",
                      now_ms);
}

}  // namespace quorvel::devserver
