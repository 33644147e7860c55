#pragma once
// The operator's text for a RESULT code of the exam service.
#include <QString>

class ApiError
{
public:
    // "API_ERROR_<code>" of the default strings table, else the general "API failed" text.
    static QString getErrorStringFromResponse(int result);
};
