#pragma once
// Signatures in the minisign format over Ed25519: the legacy form signs the
// file itself, the prehashed form ("ED") its BLAKE2b-512 digest. Both carry a
// trusted comment under a second signature, which is checked too.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace quorvel::update {

struct MinisignKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
};

// The key's base64 line, alone or under its "untrusted comment:" line.
Result<MinisignKey, std::string> parse_minisign_key(std::string_view text);

// The trusted comment when `signature_text` (a .minisig file's text) is a
// good signature of the file at `path` by `key`; else why not.
Result<std::string, std::string> verify_minisign_file(const MinisignKey& key, std::string_view signature_text,
                                                      const std::filesystem::path& path);

// The .minisig text from a release description's `signature`, which carries it
// as it is or, as some release feeds do, base64-encoded whole.
std::string minisign_signature_text(std::string_view field);

}  // namespace quorvel::update
