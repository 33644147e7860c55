#pragma once
// The product-name look-up: asks the product-name service for the marketing name of the machine
// by the tail of its serial number. The service's base address is a setting: the environment
// variable TESSIV_PRODUCT_NAME_BASE, else the compiled-in default below.
#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace ProductName {

inline constexpr const char *kDefaultBase = "https://product-names.tessiv-exam.example/";

// The base address in use (ends in "/").
QString baseAddress();

// The query value: the serial number from its ninth character on. Nothing for a serial number
// shorter than 8 characters, which is not asked about.
std::optional<QString> queryValue(const QString &serialNumber);

// "<base>sp/product?cc=<value>", the value percent-encoded.
QUrl lookUpUrl(const QString &base, const QString &value);

struct Answer
{
    enum class Kind {
        Name,            // the reply named the model: `name`
        NoAnswer,        // no reply, a reply under 11 characters, or one that is not UTF-8
        UnknownResponse, // a longer reply without "<configCode>…</configCode>": `reply`
    };
    Kind kind = Kind::NoAnswer;
    QString name;
    QString reply;
};

// Reads a reply body (nothing: no reply at all). The name is the text between "<configCode>"
// and the first "</configCode>" after it, untrimmed.
Answer parseReply(const std::optional<QByteArray> &body);

// Sends the request and waits for the reply on the calling thread (which must not be the main
// thread, and needs no event loop of its own). Nothing when no HTTP reply arrived (no network,
// refused, time-out, TLS failure); the body of any HTTP reply otherwise, whatever its status.
std::optional<QByteArray> fetchReply(const QUrl &url, int timeoutMs = 60000);

// The whole look-up for a serial number: fetch, parse, and log an unknown response at level 3.
// A serial number under 8 characters gives NoAnswer without a request.
Answer lookUp(const QString &serialNumber);

} // namespace ProductName
