// The system-information exam's questions and disk table, made from outside text: the market
// name of the sign-in reply (or any text), the production date, capacities and memory, and the
// disk reader's volumes, models and SMART statuses.
#include "exams/ports/system_info_questions.h"
#include "fuzz_input.h"
#include "service/custom_api.h"
#include "service/sign_in_reply.h"

#include <QVariantMap>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::uint8_t which = input.byte();
    // Fields of the facts, one a line.
    const QStringList lines = input.restAsText().split(QLatin1Char('\n'));
    const auto line = [&](qsizetype i) { return lines.value(i); };

    SystemInfoFacts facts;
    facts.modelNameFromWeb = line(0);
    if (which & 1) {
        // The market name as the sign-in reply gives it: JSON escapes may hold any UTF-16 unit.
        const ApiOutcome outcome = CustomAPI::replyFromBody(line(0).toUtf8());
        if (outcome.ok)
            facts.modelNameFromWeb = SignInReply::evaluate(outcome.reply, QString()).marketName.value_or(QString());
    }
    facts.modelID = line(1);
    facts.produceYear = line(2);
    facts.produceWeek = line(3);
    facts.modelCapacities = line(4).split(QLatin1Char(','));
    facts.physicalMemory = line(5);

    const QList<SystemInfoQuestion> questions = systemInfoQuestions(facts);
    if (questions.isEmpty() || questions.first().kind != SystemInfoQuestion::Kind::modelName)
        __builtin_trap();
    const SystemInfoQuestion &model = questions.first();
    if (model.twoLines) {
        // One line break added, never between the two halves of a surrogate pair.
        const qsizetype cut = model.fieldText.indexOf(QLatin1Char('\n'));
        if (cut < 0 || model.fieldText.left(cut) + model.fieldText.mid(cut + 1) != facts.modelNameFromWeb)
            __builtin_trap();
        if (cut > 0 && cut + 1 < model.fieldText.size() && model.fieldText.at(cut - 1).isHighSurrogate()
            && model.fieldText.at(cut + 1).isLowSurrogate())
            __builtin_trap();
    } else if (model.fieldText != facts.modelNameFromWeb) {
        __builtin_trap();
    }

    SystemInfoDisks disks;
    disks.mountPaths = line(6).split(QLatin1Char('|'));
    for (const QString &volume : line(7).split(QLatin1Char('|')))
        disks.capacities.append(QVariant(volume.split(QLatin1Char(','))));
    disks.models = line(8).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    disks.bsdNames = line(9).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QVariantList smart;
    for (const QString &entry : line(10).split(QLatin1Char('|'), Qt::SkipEmptyParts))
        smart.append(QVariantMap{{entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1)}});
    (void)systemInfoDiskRows(disks, smart);
    return 0;
}
