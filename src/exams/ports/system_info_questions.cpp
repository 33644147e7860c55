#include "exams/ports/system_info_questions.h"

QList<SystemInfoQuestion> systemInfoQuestions(const SystemInfoFacts &facts)
{
    QList<SystemInfoQuestion> questions;

    SystemInfoQuestion model{SystemInfoQuestion::Kind::modelName,
                             QStringLiteral("LOCALIZE_EXAM_SYSTEM_INFO_QUESTION_MODEL"), QString(),
                             facts.modelNameFromWeb};
    if (facts.modelNameFromWeb.size() > 39) {
        model.fieldText = facts.modelNameFromWeb.left(11) + QLatin1Char('\n') + facts.modelNameFromWeb.mid(11);
        model.twoLines = true;
    }
    questions.append(model);

    if (!facts.produceYear.isEmpty() && !facts.produceWeek.isEmpty()) {
        QString hint = QStringLiteral("LOCALIZE_EXAM_SYSTEM_INFO_QUESTION_DATE_HINT_MACBOOK");
        if (facts.modelID.startsWith(QLatin1String("Macmini")) || facts.modelID.startsWith(QLatin1String("MacPro")))
            hint = QStringLiteral("LOCALIZE_EXAM_SYSTEM_INFO_QUESTION_DATE_HINT_MACMINI");
        else if (facts.modelID.startsWith(QLatin1String("iMac")))
            hint = QStringLiteral("LOCALIZE_EXAM_SYSTEM_INFO_QUESTION_DATE_HINT_IMAC");
        questions.append({SystemInfoQuestion::Kind::year, QStringLiteral("LOCALIZE_EXAM_SYSTEM_INFO_QUESTION_DATE"),
                          hint, QStringLiteral("%1 Week %2").arg(facts.produceYear, facts.produceWeek)});
    }

    QString capacities;
    for (const QString &capacity : facts.modelCapacities)
        capacities += QStringLiteral("%1 GB ").arg(capacity);
    questions.append({SystemInfoQuestion::Kind::rom,
                      QStringLiteral("LOCALIZE_EXAM_SYSTEM_INFO_QUESTION_DISK_CAPACITY"), QString(), capacities});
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
    return QString();
}
