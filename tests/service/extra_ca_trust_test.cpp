// Chains that arrive outside the request layer are trusted only through the extra CA file, for
// the host they name.
#include "service/extra_ca_trust.h"

#include "test_certificates.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <openssl/x509.h>

namespace {

// The first i2d_X509 call, with a null output, only returns the DER length. The second writes into
// der and advances out. The bytes are then read back as a DER certificate.
QSslCertificate qtCertificate(X509 *x)
{
    const int length = i2d_X509(x, nullptr);
    QByteArray der(length, '\0');
    // i2d_X509 moves the pointer it is given, so a separate pointer is passed and der keeps
    // pointing at the start.
    auto *out = reinterpret_cast<unsigned char *>(der.data());
    i2d_X509(x, &out);
    return QSslCertificate(der, QSsl::Der);
}

// TESSIV_CA_FILE for the length of a scope.
class CaFile
{
public:
    explicit CaFile(const std::string &pem)
    {
        // The old value and whether the variable was set at all are both kept. This tells "unset"
        // apart from "set to empty", so the destructor can restore either.
        m_old = qgetenv("TESSIV_CA_FILE");
        m_had = qEnvironmentVariableIsSet("TESSIV_CA_FILE");
        // An empty PEM means no CA file: the variable is removed.
        if (pem.empty()) {
            qunsetenv("TESSIV_CA_FILE");
            return;
        }
        // The file lives in the temporary directory, which goes away with this object after the
        // destructor has restored the variable.
        const QString path = m_dir.filePath("ca.pem");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray::fromStdString(pem));
        file.close();
        qputenv("TESSIV_CA_FILE", path.toLocal8Bit());
    }
    ~CaFile() { m_had ? qputenv("TESSIV_CA_FILE", m_old) : qunsetenv("TESSIV_CA_FILE"); }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
    bool m_had = false;
};

} // namespace

TEST(ExtraCaTrust, OnlyAChainToTheFilesCaForTheNamedHost)
{
    const auto partner = exam_service::makeServerCredentials({"127.0.0.1", "partner.test"});
    // Same names as the partner but a different, freshly made CA, so only the chain tells the two
    // apart.
    const auto stranger = exam_service::makeServerCredentials({"127.0.0.1", "partner.test"});
    const QSslCertificate partnerServer = qtCertificate(partner.serverCertificate.get());
    const QSslCertificate strangerServer = qtCertificate(stranger.serverCertificate.get());
    const QSslCertificate partnerCa = qtCertificate(partner.caCertificate.get());

    {
        const CaFile trusted(partner.caPem);
        struct Case { const char *name; QList<QSslCertificate> chain; QString host; bool trusted; };
        // A chain is trusted only if its leaf both leads to the file's CA and names the host.
        // Sending the trusted CA along with another CA's leaf does not help. The CA certificate
        // alone is no server, and an empty chain or host is refused.
        const Case cases[] = {
            {"the partner by address", {partnerServer}, "127.0.0.1", true},
            {"the partner by name", {partnerServer}, "partner.test", true},
            {"with its CA sent along", {partnerServer, partnerCa}, "partner.test", true},
            {"another address", {partnerServer}, "127.0.0.2", false},
            {"another name", {partnerServer}, "evil.test", false},
            {"a server of another CA", {strangerServer}, "127.0.0.1", false},
            {"another CA's server sending the trusted CA", {strangerServer, partnerCa}, "127.0.0.1", false},
            {"the CA itself as a server", {partnerCa}, "127.0.0.1", false},
            {"no chain", {}, "127.0.0.1", false},
            {"no host", {partnerServer}, "", false},
        };
        for (const Case &c : cases)
            EXPECT_EQ(ExtraCaTrust::chainIsTrusted(c.chain, c.host), c.trusted) << c.name;
    }
    {
        // With no CA file, even the partner's own chain is not trusted.
        const CaFile none("");
        EXPECT_FALSE(ExtraCaTrust::chainIsTrusted({partnerServer}, "127.0.0.1"));
    }
    {
        // Trust follows the file: with the stranger's CA in it, the partner is refused and the
        // stranger accepted.
        const CaFile other(stranger.caPem);
        EXPECT_FALSE(ExtraCaTrust::chainIsTrusted({partnerServer}, "127.0.0.1"));
        EXPECT_TRUE(ExtraCaTrust::chainIsTrusted({strangerServer}, "127.0.0.1"));
    }
}
