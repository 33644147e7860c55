/*
 * Turns facts read about the machine into what the system info screen shows and asks: rows for the
 * disk table, the confirmation questions in the order they are asked, and the word used in their
 * log lines. The view controller fills SystemInfoDisks and SystemInfoFacts from its device and
 * disk readers and passes them in. Nothing here keeps state between calls. Row titles are looked
 * up here through CustomUtil::langStr. Question texts stay as keys, which the sheet looks up
 * later.
 */
#include "exams/ports/system_info_questions.h"

#include "app/custom_util.h"
#include "app/text_characters.h"

#include <QUrl>
#include <QVariantMap>

namespace {

// A volume's location as the path the operator knows: "file:///Volumes/Data/" is
// "/Volumes/Data", "file:///" is "/". Text that is no file address stays as it is.
QString mountPointPath(const QString &location)
{
    // Only a text that QUrl reads as a file: address becomes a path.
    const QUrl url(location);
    if (!url.isLocalFile())
        return location;
    QString path = url.toLocalFile();
    // The size check stops at the root's lone slash, which would otherwise be chopped down to an
    // empty path.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

// A disk's S.M.A.R.T. status in the operator's words: "No Error", or "Error 0x.." with the
// disk's own warning code.
QString smartStatusText(const QString &status)
{
    if (status == QLatin1String("No Error"))
        return CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_SYSTEM_INFO_SMART_NO_ERROR"));
    // mid(6) drops "Error " (six characters), so "Error 0x1F" puts "0x1F" into the %1 of the
    // localised error text.
    if (status.startsWith(QLatin1String("Error ")))
        return CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_SYSTEM_INFO_SMART_ERROR")).arg(status.mid(6));
    // Any other status, including an empty one, is shown unchanged.
    return status;
}

QList<std::pair<QString, QString>> systemInfoDiskRows(const SystemInfoDisks &disks, const QVariantList &diskSmart)
{
    QList<std::pair<QString, QString>> rows;
    const QString modelTitle = CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_MODEL_NAME"));
    QString remembered;
    // Volumes are walked in the reader's order. Each volume gets its own mount point and capacity
    // rows, but only a volume that starts a disk gets a model row.
    for (qsizetype i = 0; i < disks.mountPaths.size(); ++i) {
        const QString &location = disks.mountPaths.at(i);
        if (i == 0) {
            rows.append({modelTitle, disks.models.isEmpty()
                                         ? CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_NO_MODEL_NAME"))
                                         : disks.models.first()});
            remembered = location;
            if (!disks.bsdNames.isEmpty()) {
                // SMART rows come only for the first disk. Each map in diskSmart that has the
                // first BSD name as a key adds one row, so two such maps give two rows.
                for (const QVariant &entry : diskSmart) {
                    const QVariantMap disk = entry.toMap();
                    if (disk.contains(disks.bsdNames.first()))
                        rows.append({QStringLiteral("S.M.A.R.T"), smartStatusText(disk.value(disks.bsdNames.first()).toString())});
                }
            }
        } else if (!location.contains(remembered)) {
            // A volume that starts a disk beyond the model list shows an empty model.
            rows.append({modelTitle, disks.models.value(i)});
            // disks.models.value(i) is indexed by volume, not by disk count, so the model shown is
            // the one at this volume's position.
            remembered = location;
        }
        // sizes is expected as [free, total]. A missing or shorter entry leaves the missing size
        // empty after its title.
        const QVariantList sizes = disks.capacities.value(i).toList();
        rows.append({CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_SYSTEM_MOUNT_POINT")), mountPointPath(location)});
        // The multi-argument arg fills all four placeholders in one pass, so a "%" inside a size
        // text is not substituted again.
        rows.append({CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_DISK_CAPACITY")),
                     QStringLiteral("%1: %2 / %3: %4")
                         .arg(CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_FREE_SPACE")),
                              sizes.value(0).toString(),
                              CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_TOTAL_SPACE")),
                              sizes.value(1).toString())});
    }
    return rows;
}

QList<SystemInfoQuestion> systemInfoQuestions(const SystemInfoFacts &facts)
{
    QList<SystemInfoQuestion> questions;

    SystemInfoQuestion model{SystemInfoQuestion::Kind::modelName,
                             QStringLiteral("LOCALIZE_EXAM_SYSTEM_INFO_QUESTION_MODEL"), QString(),
                             facts.modelNameFromWeb};
    // Counted and cut in characters as a reader sees them, never inside one.
    const QList<qsizetype> ends = TextCharacters::ends(facts.modelNameFromWeb);
    // More than 39 characters means at least 40 ends. The cut falls after the 11th character
    // (ends.at(10)), so a 45-character name is split into lines of 11 and 34 characters.
    if (ends.size() > 39) {
        const qsizetype cut = ends.at(10);
        model.fieldText = facts.modelNameFromWeb.left(cut) + QLatin1Char('\n') + facts.modelNameFromWeb.mid(cut);
        model.twoLines = true;
    }
    questions.append(model);

    // The date question is skipped unless both year and week are known. The hint is chosen by a
    // case-sensitive prefix of the model ID, and the MacBook text is used for any other ID.
    if (!facts.produceYear.isEmpty() && !facts.produceWeek.isEmpty()) {
        QString hint = QStringLiteral("LOCALIZE_EXAM_SYSTEM_INFO_QUESTION_DATE_HINT_MACBOOK");
        if (facts.modelID.startsWith(QLatin1String("Macmini")) || facts.modelID.startsWith(QLatin1String("MacPro")))
            hint = QStringLiteral("LOCALIZE_EXAM_SYSTEM_INFO_QUESTION_DATE_HINT_MACMINI");
        else if (facts.modelID.startsWith(QLatin1String("iMac")))
            hint = QStringLiteral("LOCALIZE_EXAM_SYSTEM_INFO_QUESTION_DATE_HINT_IMAC");
        // The fact is shown as "<year> Week <week>", using the two texts as they were read.
        questions.append({SystemInfoQuestion::Kind::year, QStringLiteral("LOCALIZE_EXAM_SYSTEM_INFO_QUESTION_DATE"),
                          hint, QStringLiteral("%1 Week %2").arg(facts.produceYear, facts.produceWeek)});
    }

    // Each capacity is followed by " GB ", trailing space included. ["256", "1000"] gives "256 GB
    // 1000 GB ". With no capacities the field is empty, but the question is still asked.
    QString capacities;
    for (const QString &capacity : facts.modelCapacities)
        capacities += QStringLiteral("%1 GB ").arg(capacity);
    questions.append({SystemInfoQuestion::Kind::rom,
                      QStringLiteral("LOCALIZE_EXAM_SYSTEM_INFO_QUESTION_DISK_CAPACITY"), QString(), capacities});
    // The memory question is always asked. An unknown memory shows as " GB".
    questions.append({SystemInfoQuestion::Kind::ram, QStringLiteral("LOCALIZE_EXAM_SYSTEM_INFO_QUESTION_RAM"),
                      QString(), QStringLiteral("%1 GB").arg(facts.physicalMemory)});
    return questions;
}

QString systemInfoLogName(SystemInfoQuestion::Kind kind)
{
    switch (kind) {
    case SystemInfoQuestion::Kind::modelName: return QStringLiteral("Model Name");
    case SystemInfoQuestion::Kind::year: return QStringLiteral("Year");
    case SystemInfoQuestion::Kind::rom: return QStringLiteral("Rom");
    case SystemInfoQuestion::Kind::ram: return QStringLiteral("Ram");
    }
    // Reached only for a value outside the four kinds, and gives an empty word.
    return QString();
}
