#pragma once
// Pre-signed upload URLs: the query carries the expiry, the size and the
// screenshot, and an HMAC over them and the object key under a secret that
// only this server process knows.
#include <cstdint>
#include <map>
#include <string>

namespace quorvel::devserver {

struct UploadGrant {
  std::string object_key;
  std::int64_t expires_unix_s = 0;
  std::int64_t size_bytes = 0;
  std::string content_type;
  std::string screenshot_id;
};

enum class GrantCheck { Valid, Missing, Expired, BadSignature };

class Presigner {
 public:
  // A fresh random secret: URLs signed by an earlier run stop working.
  Presigner();

  // The query string (without "?") that authorises one PUT of the grant.
  std::string sign(const UploadGrant& grant) const;

  // Checks the query of a PUT to `object_key`; fills `grant` from it.
  GrantCheck verify(const std::string& object_key,
                    const std::multimap<std::string, std::string>& query, std::int64_t now_unix_s,
                    UploadGrant& grant) const;

 private:
  std::string signature(const UploadGrant& grant) const;
  std::string secret_;
};

}  // namespace quorvel::devserver
