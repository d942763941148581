#pragma once
// The few cryptographic primitives the server needs, all from OpenSSL.
#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::devserver {

// `bytes` random bytes from OpenSSL's generator, as unpadded base64url text.
std::string random_token(std::size_t bytes);

// Lower-case hexadecimal SHA-256 of `data`.
std::string sha256_hex(std::string_view data);

// Lower-case hexadecimal HMAC-SHA-256 of `data` under `key`.
std::string hmac_sha256_hex(std::string_view key, std::string_view data);

// Comparison whose time does not depend on where the texts differ.
bool constant_time_equals(std::string_view a, std::string_view b);

std::string to_hex(const unsigned char* data, std::size_t size);

}  // namespace quorvel::devserver
