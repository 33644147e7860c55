#pragma once
// The RESULT code of an exam-service reply, and the operator's text for it.
#include <QString>
#include <QVariant>
#include <optional>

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
};
