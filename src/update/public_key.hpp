#pragma once
// The key every downloaded update must be signed with, fixed at build time
// (the CMake setting QUORVEL_UPDATER_PUBLIC_KEY).
#include <string_view>

namespace quorvel::update {

// What a build without a configured key carries: no update verifies with it.
inline constexpr std::string_view kUnconfiguredPublicKey = "QUORVEL_UPDATER_PUBLIC_KEY_NOT_CONFIGURED";

// The minisign public key in its base64 text form, or kUnconfiguredPublicKey.
std::string_view configured_public_key();

}  // namespace quorvel::update
