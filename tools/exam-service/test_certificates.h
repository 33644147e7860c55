#pragma once
// A throw-away certificate authority and a server certificate signed by it, made with OpenSSL at
// start so the local exam service can speak HTTPS without any key material in the repository.
#include <memory>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace exam_service {

struct X509Deleter { void operator()(X509 *x) const { X509_free(x); } };
struct PKeyDeleter { void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); } };
using X509Ptr = std::unique_ptr<X509, X509Deleter>;
using PKeyPtr = std::unique_ptr<EVP_PKEY, PKeyDeleter>;

struct ServerCredentials
{
    X509Ptr caCertificate;
    X509Ptr serverCertificate;
    PKeyPtr serverKey;
    std::string caPem; // the CA certificate as PEM, for the client's trust file
};

// Makes a CA and a server certificate whose subject alternative names are `names` (entries that
// parse as IPv4 addresses become IP names, the rest DNS names). Throws std::runtime_error.
ServerCredentials makeServerCredentials(const std::vector<std::string> &names);

// Reads a PEM certificate and key pair from files (the server certificate serves as its own CA
// text). Throws std::runtime_error.
ServerCredentials loadServerCredentials(const std::string &certFile, const std::string &keyFile);

} // namespace exam_service
