#pragma once
// The text of minisign's .minisig and .pub files, read the way minisign 0.11
// reads them: fixed line buffers, a line ending at its first CR, LF or NUL,
// and its own base64. What minisign refuses to read is refused here too, and
// what it reads is read the same, so a signature is good here exactly when
// `minisign -V` calls it good.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace quorvel::update {

struct MinisignSignature {
  bool prehashed = false;  // "ED": signs the file's BLAKE2b-512 digest; "Ed": the file itself
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};  // over `signature` and the trusted comment
};

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
};

Result<MinisignSignature, std::string> read_minisign_signature(std::string_view text);

// A single line is the key's base64 line itself (minisign -P); more lines are
// a .pub file: a comment line, then the key's line, then whatever.
Result<MinisignPublicKey, std::string> read_minisign_public_key(std::string_view text);

}  // namespace quorvel::update
