#pragma once

#include <memory>
#include <openssl/evp.h>
#include <openssl/x509.h>

// A self-signed server certificate for localhost and 127.0.0.1, made in memory: a simulator's
// https listener when no certificate files are given.
namespace simcommon {

struct X509Deleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

struct SelfSigned {
    std::unique_ptr<X509, X509Deleter> certificate;
    std::unique_ptr<EVP_PKEY, KeyDeleter> key;
};

// Throws std::runtime_error when OpenSSL fails.
SelfSigned makeSelfSigned();

} // namespace simcommon
