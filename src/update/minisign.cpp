#include "update/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace quorvel::update {
namespace {

std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text) {
  std::vector<std::uint8_t> out(text.size());
  std::size_t len = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

// The file's BLAKE2b-512 digest, read in pieces so a large file never sits in memory.
Result<std::vector<std::uint8_t>, std::string> file_digest(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Err{std::string("the update file cannot be read")};
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = in.gcount();
    if (got > 0) {
      crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                static_cast<unsigned long long>(got));
    }
  }
  if (in.bad()) return Err{std::string("the update file cannot be read")};
  std::vector<std::uint8_t> digest(crypto_generichash_BYTES_MAX);
  crypto_generichash_final(&state, digest.data(), digest.size());
  return digest;
}

Result<std::vector<std::uint8_t>, std::string> whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Err{std::string("the update file cannot be read")};
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Err{std::string("the update file cannot be read")};
  return bytes;
}

}  // namespace

std::string minisign_signature_text(std::string_view field) {
  constexpr std::string_view kUntrusted = "untrusted comment:";
  if (field.starts_with(kUntrusted)) return std::string(field);
  const auto start = field.find_first_not_of(" \t\r\n");
  const auto end = field.find_last_not_of(" \t\r\n");
  if (start == std::string_view::npos) return std::string(field);
  const auto decoded = from_base64(field.substr(start, end - start + 1));
  if (!decoded) return std::string(field);
  std::string text(decoded->begin(), decoded->end());
  return text.starts_with(kUntrusted) ? text : std::string(field);
}

Result<MinisignKey, std::string> parse_minisign_key(std::string_view text) {
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    return Err{std::string("the update public key is empty")};
  }
  return read_minisign_public_key(text);
}

Result<std::string, std::string> verify_minisign_file(const MinisignKey& key, std::string_view signature_text,
                                                      const std::filesystem::path& path) {
  if (sodium_init() < 0) return Err{std::string("the signature cannot be checked: libsodium did not start")};
  auto read = read_minisign_signature(signature_text);
  if (!read) return Err{std::move(read).error()};
  const MinisignSignature& sig = *read;
  if (sig.key_id != key.key_id) return Err{std::string("the update was signed with another key")};
  const std::uint8_t* signature = sig.signature.data();
  const bool prehashed = sig.prehashed;

  auto message = prehashed ? file_digest(path) : whole_file(path);
  if (!message) return Err{std::move(message).error()};
  if (crypto_sign_verify_detached(signature, message->data(), message->size(), key.public_key.data()) != 0) {
    return Err{std::string("the update's signature does not match the file")};
  }
  const std::string& trusted = sig.trusted_comment;
  std::vector<std::uint8_t> signed_comment(signature, signature + crypto_sign_BYTES);
  signed_comment.insert(signed_comment.end(), trusted.begin(), trusted.end());
  if (crypto_sign_verify_detached(sig.global_signature.data(), signed_comment.data(), signed_comment.size(),
                                  key.public_key.data()) != 0) {
    return Err{std::string("the update's trusted comment does not match its signature")};
  }
  return trusted;
}

}  // namespace quorvel::update
