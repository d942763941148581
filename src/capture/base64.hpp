#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::capture {

// Standard Base64 (RFC 4648 alphabet) with "=" padding.
std::string base64_encode(const std::vector<std::uint8_t>& bytes);

}  // namespace quorvel::capture
