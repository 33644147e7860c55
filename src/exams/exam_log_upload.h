#pragma once
// The test log a screen sends beside its verdict (request type 15), in the run's frame: the test's
// log name, the machine's serial number and the exam token, and one log entry
// {EXAM: entry name, RESULT, REASON: "", DATA: [...]} as indented JSON text. DATA is most often
// the one record [{entry name: the screen's record}]; a screen with several records gives the list.
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

class QObject;

namespace ExamLogUpload {

// The body with DATA as given; nothing (and why in `error`) when DATA has no JSON form.
std::optional<QVariantMap> body(const QString &exam, const std::optional<int> &outerResult, const QString &entryName,
                                const QVariant &entryResult, const QVariantList &data, QString *error = nullptr);
// The body with the one record as DATA.
std::optional<QVariantMap> body(const QString &exam, const std::optional<int> &outerResult, const QString &entryName,
                                const QVariant &entryResult, const QVariant &record, QString *error = nullptr);
// Sends it once (the reply changes nothing). DATA without a JSON form is logged
// ("NSJSONSerialization <why>", level 2) and nothing is sent; false then.
bool send(const QString &exam, const std::optional<int> &outerResult, const QString &entryName,
          const QVariant &entryResult, const QVariantList &data, QObject *context = nullptr);
bool send(const QString &exam, const std::optional<int> &outerResult, const QString &entryName,
          const QVariant &entryResult, const QVariant &record, QObject *context = nullptr);

} // namespace ExamLogUpload
