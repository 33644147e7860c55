#pragma once
// The RESULT code of an exam-service reply, and the operator's text for it.
#include <QString>
#include <QVariant>
#include <optional>

#include "service/reply_limits.h"

class QNetworkReply;

// What became of a request's transfer.
struct TransferFacts
{
    int networkError = 0; // QNetworkReply::NetworkError
    int httpStatus = 0;   // 0 when no answer arrived
    ReplyLimits::Stop stop = ReplyLimits::Stop::None;
    int timeoutMs = 0;    // the limits the reply was held to
    qint64 maxBodyBytes = 0;

    static TransferFacts of(const QNetworkReply *reply);
};

class ApiError
{
public:
    // "API_ERROR_<code>" of the default strings table, else the general "API failed" text.
    static QString getErrorStringFromResponse(int result);

    // The reply's RESULT when it is a number with an exact integer value that fits an int;
    // nothing for anything else (missing, a text, true/false, a fraction, 4294967296, 1e20).
    static std::optional<int> resultCode(const QVariant &reply);
    // resultCode, or -100 (the request layer's code for an unusable answer) when there is none.
    static int resultCodeOrFailure(const QVariant &reply);
    // Whether the reply's RESULT is exactly the number 0: the only answer that means success.
    static bool succeeded(const QVariant &reply);

    // What went wrong with a transfer, in the operator's words: a limit it met (its time limit, its
    // size), an answer outside 2xx, or the connection's fault (refused, name unknown, certificate
    // not trusted, lost). Empty when a 2xx answer arrived whole.
    static QString transferFailureText(const TransferFacts &facts);
    static QString transferFailureText(const QNetworkReply *reply);
    // An answer arrived but is not what was asked for (not JSON, not a version).
    static QString unreadableAnswerText();
};
