/*
 * Builds TLS credentials with OpenSSL. makeServerCredentials creates a fresh P-256 key and a
 * self-signed CA certificate, then a second P-256 key and a server certificate issued and signed
 * by that CA, and returns the CA's PEM for clients to trust. loadServerCredentials instead reads
 * an existing certificate and key from PEM files. Both generated certificates come from
 * makeCertificate, which fills version, random serial, validity, public key and names but leaves
 * extensions and signing to the caller, so extensions must be added before X509_sign. Each failing
 * OpenSSL step passed to check becomes std::runtime_error.
 */
#include "test_certificates.h"

#include <arpa/inet.h>
#include <cstdio>
#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace exam_service {
namespace {

// Turns a failed step into std::runtime_error whose message names it, e.g. "certificate set-up
// failed: serial".
void check(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(std::string("certificate set-up failed: ") + what);
}

PKeyPtr makeKey()
{
    PKeyPtr key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key generation");
    return key;
}

void setSerial(X509 *cert)
{
    unsigned char bytes[16];
    check(RAND_bytes(bytes, sizeof bytes) == 1, "serial");
    // Clearing the top bit keeps the 128-bit serial positive, since a DER integer is signed.
    bytes[0] &= 0x7f;
    BIGNUM *bn = BN_bin2bn(bytes, sizeof bytes, nullptr);
    check(bn != nullptr && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert)) != nullptr, "serial");
    BN_free(bn);
}

void addExtension(X509 *cert, X509 *issuer, int nid, const std::string &value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Passing the issuer lets keyid and hash extensions reach the issuer's subject key identifier;
    // for the CA the issuer is the certificate itself.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    check(ext != nullptr, "extension");
    check(X509_add_ext(cert, ext, -1) == 1, "extension");
    X509_EXTENSION_free(ext);
}

X509Ptr makeCertificate(EVP_PKEY *subjectKey, const std::string &commonName, X509 *issuer)
{
    X509Ptr cert(X509_new());
    check(cert != nullptr, "certificate");
    // Value 2 selects X.509 version 3, which the extensions added later require.
    X509_set_version(cert.get(), 2);
    setSerial(cert.get());
    // Valid from one hour ago, so a client whose clock runs slightly behind still accepts it,
    // until 30 days ahead (60*60*24*30 = 2592000 seconds).
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 30);
    X509_set_pubkey(cert.get(), subjectKey);
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("Tessiv local exam service"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>(commonName.c_str()), -1, -1,
                               0);
    // With no issuer the certificate names itself as issuer, making it self-signed once signed
    // with its own key.
    X509 *issuerCert = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(issuerCert));
    return cert;
}

std::string toPem(X509 *cert)
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char *data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(len));
    BIO_free(bio);
    return pem;
}

bool isIpv4(const std::string &text)
{
    in_addr addr{};
    return inet_pton(AF_INET, text.c_str(), &addr) == 1;
}

} // namespace

ServerCredentials makeServerCredentials(const std::vector<std::string> &names)
{
    ServerCredentials out;
    PKeyPtr caKey = makeKey();
    out.caCertificate = makeCertificate(caKey.get(), "Tessiv local test CA", nullptr);
    X509 *ca = out.caCertificate.get();
    addExtension(ca, ca, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(ca, ca, NID_subject_key_identifier, "hash");
    check(X509_sign(ca, caKey.get(), EVP_sha256()) > 0, "CA signature");

    out.serverKey = makeKey();
    // The first name also becomes the common name; with no names the CN is localhost and no
    // subject alternative name extension is added.
    const std::string cn = names.empty() ? std::string("localhost") : names.front();
    out.serverCertificate = makeCertificate(out.serverKey.get(), cn, ca);
    X509 *srv = out.serverCertificate.get();
    std::string san;
    for (const std::string &n : names) {
        if (!san.empty())
            san += ",";
        san += (isIpv4(n) ? "IP:" : "DNS:") + n;
    }
    addExtension(srv, ca, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(srv, ca, NID_ext_key_usage, "serverAuth");
    // Needs the CA's subject key identifier added above; with keyid:always a missing one makes
    // this step fail.
    addExtension(srv, ca, NID_authority_key_identifier, "keyid:always");
    if (!san.empty())
        addExtension(srv, ca, NID_subject_alt_name, san);
    // Signed with the CA's key, not the server key; caKey is released when the function returns,
    // so this CA can issue nothing more.
    check(X509_sign(srv, caKey.get(), EVP_sha256()) > 0, "server signature");
    out.caPem = toPem(ca);
    return out;
}

ServerCredentials loadServerCredentials(const std::string &certFile, const std::string &keyFile)
{
    ServerCredentials out;
    FILE *cf = std::fopen(certFile.c_str(), "r");
    check(cf != nullptr, "cannot open the certificate file");
    out.serverCertificate.reset(PEM_read_X509(cf, nullptr, nullptr, nullptr));
    std::fclose(cf);
    FILE *kf = std::fopen(keyFile.c_str(), "r");
    check(kf != nullptr, "cannot open the key file");
    out.serverKey.reset(PEM_read_PrivateKey(kf, nullptr, nullptr, nullptr));
    std::fclose(kf);
    check(out.serverCertificate && out.serverKey, "unreadable certificate or key");
    // No CA is read here, so the server certificate's own PEM is what clients are given to trust,
    // and caCertificate stays empty.
    out.caPem = toPem(out.serverCertificate.get());
    return out;
}

} // namespace exam_service
