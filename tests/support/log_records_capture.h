#pragma once
// Reads back the log queue's pending lines with their levels: hands them to a capturing delegate
// as one batch and resets the queue afterwards.
#include <QList>
#include <QString>

struct LoggedRecord
{
    QString message;
    uint level = 0;
};

QList<LoggedRecord> drainLoggedRecords();
bool hasLoggedRecord(const QList<LoggedRecord> &records, const QString &prefix, uint level);
