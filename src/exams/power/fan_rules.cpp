/*
 * Makes the fan test's decisions without widgets: the required rise of the fan speed percentage,
 * derived from the model, the processor and the exam configuration; the table text of a speed
 * reading; and the verdict of one check over every fan. The view calls check with its current
 * readings and start values and keeps the returned turning count between calls.
 */
#include "exams/power/fan_rules.h"

#include <cmath>

namespace FanRules {

Target speedDifferentTarget(const QString &modelId, const QString &processorName,
                            const QVariantMap &examConfig, const QString &examCode)
{
    Target target;
    // Any of these names wins over a configured target: the result is 0 and the configuration is
    // not read.
    if (modelId.contains(QLatin1String("Macmini")) || modelId.contains(QLatin1String("iMac"))
        || processorName.contains(QLatin1String("Apple"))) {
        target.value = 0;
        return target;
    }
    const QVariant entry = examConfig.value(examCode);
    const QVariant value = entry.toMap().value(QStringLiteral("SPEED_DIFFERENT_TARGET"));
    if (!value.isValid() || value.isNull())
        return target;
    bool number = false;
    double v = 0;
    switch (value.typeId()) {
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Int: case QMetaType::UInt:
    case QMetaType::LongLong: case QMetaType::ULongLong:
        v = value.toDouble(&number);
        break;
    case QMetaType::QString:
        v = value.toString().trimmed().toDouble(&number);
        break;
    default:
        break;
    }
    if (number && std::isfinite(v) && v >= 0 && v <= 100)
        target.value = v;
    else
        target.rejected = value.toString().isEmpty() ? QString::fromLatin1(value.typeName()) : value.toString();
    return target;
}

QString speedText(const QVariant &rpm)
{
    bool number = false;
    const double value = rpm.toDouble(&number);
    if (number && value >= 0 && value <= kFastestFanRpm) // not a number fails both
        return QString::number(qRound64(value));
    return rpm.toString();
}

Verdict check(Check &state)
{
    if (state.fanCount <= 0)
        return Verdict::NotAvailable;
    const auto current = [&](int i) { return i < state.current.size() ? state.current[i].value_or(0.0) : 0.0; };
    if (state.target == 0) {
        bool allTurn = true;
        for (int i = 0; i < state.fanCount; ++i)
            allTurn = allTurn && current(i) > 0;
        // The count only grows on checks at which every fan turns; a check with a standing fan
        // leaves it as it is rather than resetting it.
        if (allTurn && ++state.turningTicks >= kTicksToPass)
            return Verdict::Passed;
        return Verdict::Undecided;
    }
    for (int i = 0; i < state.fanCount; ++i) {
        const double start = i < state.start.size() ? state.start[i] : kNoCapture;
        // Written as a negated comparison, so a rise that is not a number leaves the verdict
        // undecided instead of passing.
        if (!(current(i) - start > state.target))
            return Verdict::Undecided;
    }
    return Verdict::Passed;
}

} // namespace FanRules
