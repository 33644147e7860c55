#pragma once
// For benchmarks that run the program against the local exam service: starts it, writes its CA
// certificate into `dir`, and points the program's service addresses and trusted CA at it.
#include <QByteArray>
#include <QTemporaryDir>

#include "exam_service.h"

inline void startLocalExamService(exam_service::ExamService &service, const QTemporaryDir &dir)
{
    service.start();
    service.writeCaFile(dir.filePath(QStringLiteral("ca.pem")).toStdString());
    const QByteArray base = QByteArray::fromStdString(service.baseUrl());
    for (const char *name : {"TESSIV_API_BASE", "TESSIV_LOGGER_BASE", "TESSIV_PORTAL_BASE"})
        qputenv(name, base);
    qputenv("TESSIV_CA_FILE", dir.filePath(QStringLiteral("ca.pem")).toUtf8());
}
