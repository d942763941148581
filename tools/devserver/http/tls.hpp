#pragma once
// A self-signed certificate for 127.0.0.1 and localhost, made at start with
// OpenSSL, so HTTPS can be tested without any certificate files at hand.
#include <filesystem>
#include <memory>
#include <string>

#include "util/result.hpp"

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace quorvel::devserver {

struct X509Free {
  void operator()(X509* cert) const;
};
struct PkeyFree {
  void operator()(EVP_PKEY* key) const;
};

struct TlsIdentity {
  std::unique_ptr<X509, X509Free> cert;
  std::unique_ptr<EVP_PKEY, PkeyFree> key;
};

// A fresh P-256 key and a certificate valid from an hour ago for 30 days,
// with subjectAltName IP:127.0.0.1 and DNS:localhost.
Result<TlsIdentity, std::string> make_self_signed_identity();

// Writes the certificate (PEM) to `file`, so clients can be told to trust it.
Result<Unit, std::string> write_certificate_pem(const TlsIdentity& identity,
                                                const std::filesystem::path& file);

}  // namespace quorvel::devserver
