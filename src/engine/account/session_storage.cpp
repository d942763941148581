#include "engine/account/session_storage.hpp"

#include "db/local_store.hpp"
#include "util/log.hpp"

namespace quorvel::engine {
namespace {

constexpr const char* kSessionKey = "session";

// The row's JSON without the token, members in their usual order.
Json without_token(const Session& s) {
  Json j = to_json(s);
  j.erase("token");
  return j;
}

}  // namespace

std::string access_token_account(const std::string& user_id) { return "session:" + user_id; }

db::StoreResult<Unit> save_session(db::LocalStore& store, credentials::SecretBackend* keychain,
                                   const Session& session) {
  if (keychain) {
    auto stored = keychain->store(access_token_account(session.user.id), session.token);
    if (stored) return store.kv_set(kSessionKey, without_token(session).dump());
    log::warn(log::credentials(), "OS keychain unavailable ({}); keeping the session token in the local database",
                            stored.error());
  }
  return store.kv_set(kSessionKey, to_json(session).dump());
}

std::optional<Session> read_stored_session(db::LocalStore& store, credentials::SecretBackend* keychain) {
  auto text = store.kv_get(kSessionKey);
  if (!text || !text->has_value()) return std::nullopt;
  Json j = Json::parse(**text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  if (!j.contains("token") && keychain && j.contains("user")) {
    auto user = parse_auth_user(j["user"]);
    if (!user) return std::nullopt;
    auto token = keychain->lookup(access_token_account(user->id));
    if (!token) {
      log::warn(log::credentials(), "OS keychain unavailable ({}); the stored sign-in cannot be restored", token.error());
      return std::nullopt;
    }
    if (!token->has_value()) return std::nullopt;
    j["token"] = **token;
  }
  auto session = parse_session(j);
  if (!session) return std::nullopt;
  return std::move(session).value();
}

void forget_session_token(credentials::SecretBackend* keychain, const std::string& user_id) {
  if (!keychain) return;
  if (auto removed = keychain->remove(access_token_account(user_id)); !removed) {
    log::warn(log::credentials(), "could not remove the keychain entry: {}", removed.error());
  }
}

}  // namespace quorvel::engine
