#include "http/tls.hpp"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstring>

namespace quorvel::devserver {

void X509Free::operator()(X509* cert) const { X509_free(cert); }
void PkeyFree::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }

namespace {

constexpr long kValidSeconds = 30L * 86'400;

bool add_extension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

bool random_serial(X509* cert) {
  BIGNUM* bn = BN_new();
  if (bn == nullptr) return false;
  bool ok = BN_rand(bn, 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
            BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert)) != nullptr;
  BN_free(bn);
  return ok;
}

}  // namespace

Result<TlsIdentity, std::string> make_self_signed_identity() {
  TlsIdentity id;
  id.key.reset(EVP_EC_gen("P-256"));
  if (!id.key) return Err{std::string("cannot generate a P-256 key")};
  id.cert.reset(X509_new());
  X509* cert = id.cert.get();
  if (cert == nullptr) return Err{std::string("cannot allocate a certificate")};

  X509_NAME* name = X509_get_subject_name(cert);
  bool ok = X509_set_version(cert, 2) == 1 && random_serial(cert) &&
            X509_gmtime_adj(X509_getm_notBefore(cert), -3600) != nullptr &&
            X509_gmtime_adj(X509_getm_notAfter(cert), kValidSeconds) != nullptr &&
            X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                       reinterpret_cast<const unsigned char*>("Quorvel devserver"),
                                       -1, -1, 0) == 1 &&
            X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                       reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                                       0) == 1 &&
            X509_set_issuer_name(cert, name) == 1 && X509_set_pubkey(cert, id.key.get()) == 1;
  // The certificate is its own trust anchor: clients load it as the CA file.
  ok = ok && add_extension(cert, NID_basic_constraints, "critical,CA:TRUE") &&
       add_extension(cert, NID_key_usage, "critical,digitalSignature,keyCertSign") &&
       add_extension(cert, NID_ext_key_usage, "serverAuth") &&
       add_extension(cert, NID_subject_key_identifier, "hash") &&
       add_extension(cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  ok = ok && X509_sign(cert, id.key.get(), EVP_sha256()) > 0;
  if (!ok) return Err{std::string("cannot build the self-signed certificate")};
  return id;
}

Result<Unit, std::string> write_certificate_pem(const TlsIdentity& identity,
                                                const std::filesystem::path& file) {
  BIO* bio = BIO_new_file(file.c_str(), "w");
  if (bio == nullptr) return Err{"cannot open " + file.string() + " for writing"};
  const bool ok = PEM_write_bio_X509(bio, identity.cert.get()) == 1;
  BIO_free(bio);
  if (!ok) return Err{"cannot write the certificate to " + file.string()};
  return ok_unit;
}

}  // namespace quorvel::devserver
