#pragma once
// Keeps a device session's refresh token apart from the session record: in the
// desktop's keychain when there is one, else in the local database.
#include <memory>
#include <optional>
#include <string>

#include "credentials/secret_backend.hpp"

namespace quorvel::db {
class LocalStore;
}

namespace quorvel::credentials {

enum class Backend { Keychain, LocalFallback };
const char* to_string(Backend backend);

class CredentialStore {
 public:
  CredentialStore(std::shared_ptr<db::LocalStore> store, std::shared_ptr<SecretBackend> keychain);

  // Never fails; says where the token went.
  Backend store_refresh_token(const std::string& user_id, const std::string& token);
  std::optional<std::string> read_refresh_token(const std::string& user_id);
  void delete_refresh_token(const std::string& user_id);

  bool has_keychain() const { return keychain_ != nullptr; }
  // The session record keeps its access token there too.
  const std::shared_ptr<SecretBackend>& keychain() const { return keychain_; }

  static std::string fallback_key(const std::string& user_id) { return "credential:refresh:" + user_id; }

 private:
  std::shared_ptr<db::LocalStore> store_;
  std::shared_ptr<SecretBackend> keychain_;
};

}  // namespace quorvel::credentials
