#include "state/password.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdlib>

#include "state/crypto.hpp"

namespace quorvel::devserver {
namespace {

// Enough to make a stolen database file slow to attack while keeping sign-in
// quick for tests that sign in many times.
constexpr int kIterations = 100'000;

std::string derive(std::string_view password, const std::string& salt, int iterations) {
  std::array<unsigned char, 32> out{};
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                    reinterpret_cast<const unsigned char*>(salt.data()),
                    static_cast<int>(salt.size()), iterations, EVP_sha256(),
                    static_cast<int>(out.size()), out.data());
  return to_hex(out.data(), out.size());
}

}  // namespace

PasswordHash hash_password(std::string_view password) {
  std::array<unsigned char, 16> raw{};
  if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) {
    std::abort();
  }
  PasswordHash h;
  h.salt = to_hex(raw.data(), raw.size());
  h.iterations = kIterations;
  h.hash = derive(password, h.salt, h.iterations);
  return h;
}

bool verify_password(std::string_view password, const PasswordHash& stored) {
  if (stored.iterations <= 0) return false;
  return constant_time_equals(derive(password, stored.salt, stored.iterations), stored.hash);
}

}  // namespace quorvel::devserver
