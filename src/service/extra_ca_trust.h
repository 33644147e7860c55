#pragma once
// The one extra CA the program may trust (TESSIV_CA_FILE), for certificate chains that arrive
// outside the request layer: a web engine that keeps its own trust store asks whether a chain it
// could not place is trusted. A chain is trusted only when it leads to a certificate of that file,
// names the host and serves a TLS server, all checked here; without the file nothing is.
#include <QList>
#include <QSslCertificate>
#include <QString>

namespace ExtraCaTrust {

// Whether `chain` (the server's certificate first, then the certificates it sent with it) is
// trusted through the extra CA file for `host` (a name or an IP address).
bool chainIsTrusted(const QList<QSslCertificate> &chain, const QString &host);

} // namespace ExtraCaTrust
