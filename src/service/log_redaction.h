#pragma once
// Removes secrets from a log line before it is kept, uploaded or quoted in a crash report: the
// values of the entrance code and of every token key (ENTRANCE_CODE, EXAM_TOKEN, TOKEN, the token
// keys of replies such as ACCESS_TOKEN, and "loginCode") become "***". Requests still carry them.
#include <QString>

QString redactSecrets(const QString &line);
