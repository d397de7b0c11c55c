/*
 * Builds an EC key and a certificate signed with that same key, entirely through OpenSSL calls.
 * Each step that can fail goes through one check, which throws with the step's name, and the smart
 * pointers then free what was already made. The fields and extensions are filled in first and the
 * signature comes last, because it covers them.
 */
#include "certificate.h"

#include <openssl/x509v3.h>
#include <stdexcept>

namespace simcommon {

namespace {

void check(bool ok, const char* step) {
    if (!ok)
        throw std::runtime_error(std::string("self-signed certificate: ") + step + " failed");
}

void addExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    check(extension != nullptr, "extension");
    // The certificate takes a copy, so the extension is freed here, before the check can throw.
    const int added = X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
    check(added == 1, "adding an extension");
}

} // namespace

SelfSigned makeSelfSigned() {
    SelfSigned made;
    made.key.reset(EVP_EC_gen("prime256v1"));
    check(made.key != nullptr, "key generation");
    made.certificate.reset(X509_new());
    X509* certificate = made.certificate.get();
    check(certificate != nullptr, "X509_new");
    // Versions count from zero: 2 means X.509 version 3, which extensions require.
    check(X509_set_version(certificate, 2) == 1, "version");
    check(ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1) == 1, "serial");
    // Starting an hour back tolerates a client clock that runs slightly behind.
    check(X509_gmtime_adj(X509_getm_notBefore(certificate), -3600) != nullptr, "start date");
    check(X509_gmtime_adj(X509_getm_notAfter(certificate), 30L * 24 * 3600) != nullptr, "end date");
    check(X509_set_pubkey(certificate, made.key.get()) == 1, "public key");
    X509_NAME* name = X509_get_subject_name(certificate);
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0) == 1,
          "subject");
    check(X509_set_issuer_name(certificate, name) == 1, "issuer");
    addExtension(certificate, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    addExtension(certificate, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(certificate, NID_ext_key_usage, "serverAuth");
    // Success returns the signature's length, not 1.
    check(X509_sign(certificate, made.key.get(), EVP_sha256()) > 0, "signing");
    return made;
}

} // namespace simcommon
