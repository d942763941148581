#pragma once
// Passwords are kept as salted PBKDF2-HMAC-SHA-256, never as text.
#include <string>
#include <string_view>

namespace quorvel::devserver {

struct PasswordHash {
  std::string salt;  // hexadecimal
  std::string hash;  // hexadecimal
  int iterations = 0;
};

PasswordHash hash_password(std::string_view password);
bool verify_password(std::string_view password, const PasswordHash& stored);

}  // namespace quorvel::devserver
