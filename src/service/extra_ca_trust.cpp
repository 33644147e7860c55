/*
 * Decides whether a server's certificate chain leads to one of the extra CA certificates from the
 * service configuration, checking it with OpenSSL directly. The certificates are converted through
 * DER. The extra CAs go into a fresh store with no system roots. OpenSSL then verifies the leaf
 * against that store, with the other sent certificates as untrusted intermediates, for TLS-server
 * use and the given host.
 */
#include "service/extra_ca_trust.h"

#include "service/service_config.h"

#include <QHostAddress>
#include <QUrl>

#include <memory>

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

namespace ExtraCaTrust {
namespace {

// Deleters that let unique_ptr free each OpenSSL object; the stack's deleter also frees every
// certificate pushed onto it.
struct X509Free { void operator()(X509 *x) const { X509_free(x); } };
struct StoreFree { void operator()(X509_STORE *s) const { X509_STORE_free(s); } };
struct ContextFree { void operator()(X509_STORE_CTX *c) const { X509_STORE_CTX_free(c); } };
struct StackFree { void operator()(STACK_OF(X509) *s) const { sk_X509_pop_free(s, X509_free); } };
using X509Ptr = std::unique_ptr<X509, X509Free>;

// Returns null for a null certificate (empty DER) or for bytes OpenSSL cannot parse; callers skip
// such certificates.
X509Ptr toX509(const QSslCertificate &certificate)
{
    const QByteArray der = certificate.toDer();
    const auto *data = reinterpret_cast<const unsigned char *>(der.constData());
    return X509Ptr(der.isEmpty() ? nullptr : d2i_X509(nullptr, &data, der.size()));
}

} // namespace

bool chainIsTrusted(const QList<QSslCertificate> &chain, const QString &host)
{
    const QList<QSslCertificate> anchors = ServiceConfig::extraCaCertificates();
    // Any empty input means untrusted, before OpenSSL is touched.
    if (anchors.isEmpty() || chain.isEmpty() || host.isEmpty())
        return false;

    // The file's certificates are the only trust anchors: the system's are not loaded.
    const std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
    if (!store)
        return false;
    for (const QSslCertificate &anchor : anchors)
        if (const X509Ptr x = toX509(anchor))
            X509_STORE_add_cert(store.get(), x.get()); // the store keeps its own reference

    const X509Ptr leaf = toX509(chain.first());
    const std::unique_ptr<STACK_OF(X509), StackFree> sent(sk_X509_new_null());
    if (!leaf || !sent)
        return false;
    // The certificates after the first are untrusted intermediates; one that fails to parse is
    // left out rather than failing the whole check.
    for (qsizetype i = 1; i < chain.size(); ++i) {
        X509Ptr x = toX509(chain.at(i));
        // Once the push succeeds the stack owns the certificate, so the unique_ptr gives it up; if
        // the push fails, the unique_ptr frees it.
        if (x && sk_X509_push(sent.get(), x.get()) > 0)
            x.release();
    }

    // Declared last so it is freed first, before the stack, leaf and store it refers to.
    const std::unique_ptr<X509_STORE_CTX, ContextFree> context(X509_STORE_CTX_new());
    if (!context || X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), sent.get()) != 1)
        return false;
    X509_VERIFY_PARAM *param = X509_STORE_CTX_get0_param(context.get());
    X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
    // The name the certificate must hold: an IP address as such, a host name in its ASCII form.
    const bool isAddress = !QHostAddress(host).isNull();
    // QUrl::toAce yields an empty result for a name it cannot convert, and that fails the check.
    const QByteArray name = isAddress ? host.toLatin1() : QUrl::toAce(host);
    if (name.isEmpty())
        return false;
    const int named = isAddress ? X509_VERIFY_PARAM_set1_ip_asc(param, name.constData())
                                : X509_VERIFY_PARAM_set1_host(param, name.constData(), size_t(name.size()));
    if (named != 1)
        return false;
    return X509_verify_cert(context.get()) == 1;
}

} // namespace ExtraCaTrust
