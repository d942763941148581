#include "state/presign.hpp"

#include <charconv>

#include "state/crypto.hpp"

namespace quorvel::devserver {
namespace {

constexpr const char* kExpires = "X-Quorvel-Expires";
constexpr const char* kSize = "X-Quorvel-Size";
constexpr const char* kScreenshot = "X-Quorvel-Screenshot";
constexpr const char* kSignature = "X-Quorvel-Signature";
// Screenshots are always WebP; the type is part of what is signed.
constexpr const char* kContentType = "image/webp";

bool parse_int(const std::string& text, std::int64_t& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

const std::string* single(const std::multimap<std::string, std::string>& q, const char* key) {
  if (q.count(key) != 1) return nullptr;
  return &q.find(key)->second;
}

}  // namespace

Presigner::Presigner() : secret_(random_token(32)) {}

std::string Presigner::signature(const UploadGrant& g) const {
  const std::string to_sign = "PUT\n" + g.object_key + "\n" + std::to_string(g.expires_unix_s) +
                              "\n" + std::to_string(g.size_bytes) + "\n" + g.content_type + "\n" +
                              g.screenshot_id;
  return hmac_sha256_hex(secret_, to_sign);
}

std::string Presigner::sign(const UploadGrant& grant) const {
  UploadGrant g = grant;
  g.content_type = kContentType;
  // Screenshot ids are UUIDs, so no value here needs percent-encoding.
  // Appended, not added: GCC 12 misreads chained operator+ here (-Warray-bounds).
  std::string query = kExpires;
  query.append("=").append(std::to_string(g.expires_unix_s));
  query.append("&").append(kSize).append("=").append(std::to_string(g.size_bytes));
  query.append("&").append(kScreenshot).append("=").append(g.screenshot_id);
  query.append("&").append(kSignature).append("=").append(signature(g));
  return query;
}

GrantCheck Presigner::verify(const std::string& object_key,
                             const std::multimap<std::string, std::string>& query,
                             std::int64_t now_unix_s, UploadGrant& grant) const {
  const std::string* expires = single(query, kExpires);
  const std::string* size = single(query, kSize);
  const std::string* screenshot = single(query, kScreenshot);
  const std::string* sig = single(query, kSignature);
  if (expires == nullptr || size == nullptr || screenshot == nullptr || sig == nullptr) {
    return GrantCheck::Missing;
  }
  grant.object_key = object_key;
  grant.content_type = kContentType;
  grant.screenshot_id = *screenshot;
  if (!parse_int(*expires, grant.expires_unix_s) || !parse_int(*size, grant.size_bytes)) {
    return GrantCheck::BadSignature;
  }
  // The signature first: a tampered expiry must read as tampering, not as expiry.
  if (!constant_time_equals(signature(grant), *sig)) return GrantCheck::BadSignature;
  if (now_unix_s >= grant.expires_unix_s) return GrantCheck::Expired;
  return GrantCheck::Valid;
}

}  // namespace quorvel::devserver
