// A throwaway self-signed certificate for serving https on loopback.
#include "tools/backend/tls.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace backend {

// Makes a fresh key and a certificate signed with it, both owned and freed by TlsIdentity.
// MakeTlsIdentity chains its steps through `ok`, so the first failure skips the rest, frees both
// objects and leaves `out` untouched. On success the pointers in `out` are overwritten without a
// free, so it must be passed in empty.
TlsIdentity::~TlsIdentity() {
  X509_free(certificate);
  EVP_PKEY_free(key);
}

bool MakeTlsIdentity(TlsIdentity& out, std::string& error) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* x = X509_new();
  bool ok = key && x;
  uint64_t serial = 0;
  ok = ok && RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial) == 1;
  // The field counts from zero: 2 means version 3, which extensions require.
  ok = ok && X509_set_version(x, 2) == 1;
  // The shift clears the top bit, so the serial fits in eight bytes as a positive number.
  ok = ok && ASN1_INTEGER_set_uint64(X509_get_serialNumber(x), serial >> 1) == 1;
  // Starting an hour back tolerates a client whose clock runs slightly behind.
  ok = ok && X509_gmtime_adj(X509_getm_notBefore(x), -3600) != nullptr;
  ok = ok && X509_gmtime_adj(X509_getm_notAfter(x), 30L * 24 * 3600) != nullptr;
  ok = ok && X509_set_pubkey(x, key) == 1;
  if (ok) {
    X509_NAME* name = X509_get_subject_name(x);
    ok = X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                    reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                                    0) == 1 &&
         X509_set_issuer_name(x, name) == 1;
  }
  const std::pair<int, const char*> extensions[] = {
      {NID_basic_constraints, "critical,CA:TRUE"},
      {NID_key_usage, "critical,digitalSignature,keyCertSign"},
      {NID_ext_key_usage, "serverAuth"},
      {NID_subject_key_identifier, "hash"},
      {NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
  };
  for (auto [nid, value] : extensions) {
    if (!ok) break;
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is its own issuer and subject. The "hash" identifier is computed from its
    // public key, so the key must already be set.
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    ok = ext && X509_add_ext(x, ext, -1) == 1;
    // X509_add_ext stores a copy, so this one is freed each round.
    X509_EXTENSION_free(ext);
  }
  // Signing comes last because the signature covers all fields and extensions.
  ok = ok && X509_sign(x, key, EVP_sha256()) > 0;
  std::string pem;
  if (ok) {
    BIO* bio = BIO_new(BIO_s_mem());
    ok = bio && PEM_write_bio_X509(bio, x) == 1;
    if (ok) {
      char* data = nullptr;
      long n = BIO_get_mem_data(bio, &data);
      // `data` points into the BIO's own buffer, so the text is copied before BIO_free.
      pem.assign(data, static_cast<size_t>(n));
    }
    BIO_free(bio);
  }
  if (!ok) {
    X509_free(x);
    EVP_PKEY_free(key);
    error = "cannot make a certificate";
    return false;
  }
  out.certificate = x;
  out.key = key;
  out.pem = std::move(pem);
  return true;
}

}  // namespace backend
