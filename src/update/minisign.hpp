#pragma once
// Signatures in the minisign format over Ed25519: the legacy form signs the
// file itself, the prehashed form ("ED") its BLAKE2b-512 digest. Both carry a
// trusted comment under a second signature, which is checked too.
#include <filesystem>
#include <string>
#include <string_view>

#include "update/minisign_text.hpp"
#include "util/result.hpp"

namespace quorvel::update {

using MinisignKey = MinisignPublicKey;

// The key's base64 line alone, or a .pub file's text (read as minisign -p reads it).
Result<MinisignKey, std::string> parse_minisign_key(std::string_view text);

// The trusted comment when `signature_text` (a .minisig file's text) is a
// good signature of the file at `path` by `key`; else why not.
Result<std::string, std::string> verify_minisign_file(const MinisignKey& key, std::string_view signature_text,
                                                      const std::filesystem::path& path);

// The .minisig text from a release description's `signature`, which carries it
// as it is or, as some release feeds do, base64-encoded whole.
std::string minisign_signature_text(std::string_view field);

}  // namespace quorvel::update
