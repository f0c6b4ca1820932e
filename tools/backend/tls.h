#pragma once
// The backend's own certificate for https on loopback; not part of its public header.
#include <openssl/types.h>

#include <string>

namespace backend {

struct TlsIdentity {
  X509* certificate = nullptr;
  EVP_PKEY* key = nullptr;
  std::string pem;
  TlsIdentity() = default;
  TlsIdentity(const TlsIdentity&) = delete;
  TlsIdentity& operator=(const TlsIdentity&) = delete;
  ~TlsIdentity();
};

/// A fresh P-256 key and a self-signed certificate for 127.0.0.1 and localhost, valid 30 days.
bool MakeTlsIdentity(TlsIdentity& out, std::string& error);

}  // namespace backend
