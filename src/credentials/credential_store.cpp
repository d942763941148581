#include "credentials/credential_store.hpp"

#include "db/local_store.hpp"
#include "util/log.hpp"

namespace quorvel::credentials {

const char* to_string(Backend b) { return b == Backend::Keychain ? "Keychain" : "LocalFallback"; }

CredentialStore::CredentialStore(std::shared_ptr<db::LocalStore> store, std::shared_ptr<SecretBackend> keychain)
    : store_(std::move(store)), keychain_(std::move(keychain)) {}

Backend CredentialStore::store_refresh_token(const std::string& user_id, const std::string& token) {
  if (keychain_) {
    auto stored = keychain_->store(user_id, token);
    if (stored) {
      (void)store_->kv_delete(fallback_key(user_id));
      return Backend::Keychain;
    }
    log::warn(log::credentials(), 
        "OS keychain unavailable ({}); storing the Quorvel sign-in in the local database instead", stored.error());
    // A token the server has rotated away must never be sent again: the
    // older one goes if it can, and the database's copy is read first anyway.
    (void)keychain_->remove(user_id);
  } else {
    log::warn(log::credentials(), "no OS keychain on this system; storing the Quorvel sign-in in the local database");
  }
  if (auto written = store_->kv_set(fallback_key(user_id), token); !written) {
    log::error(log::credentials(), "could not store the refresh token: {}", written.error().message);
  }
  return Backend::LocalFallback;
}

std::optional<std::string> CredentialStore::read_refresh_token(const std::string& user_id) {
  // The database holds a token only when the keychain refused the latest one,
  // so it is the newer of the two whenever both exist.
  auto row = store_->kv_get(fallback_key(user_id));
  if (row && row->has_value()) return *row;
  if (keychain_) {
    auto found = keychain_->lookup(user_id);
    if (found && found->has_value()) return **found;
    if (!found) log::warn(log::credentials(), "OS keychain unavailable ({}); no refresh token can be read", found.error());
  }
  return std::nullopt;
}

void CredentialStore::delete_refresh_token(const std::string& user_id) {
  if (keychain_) {
    if (auto removed = keychain_->remove(user_id); !removed) {
      log::warn(log::credentials(), "could not remove the keychain entry: {}", removed.error());
    }
  }
  (void)store_->kv_delete(fallback_key(user_id));
}

}  // namespace quorvel::credentials
