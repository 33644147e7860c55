#pragma once
// What the fan test decides, free of widgets: the required rise of the fans' speed percentage,
// the start values with their markers, and the check that judges every fan in index order.
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace FanRules {

constexpr double kDefaultTarget = 3;   // percentage points, when the service gives none
constexpr double kHighStart = 50;      // a first fan at or above this warns at Start
constexpr double kNoCapture = 1000;    // start value when nothing is to be captured
constexpr double kCaptureNext = 9999;  // the next reading becomes the start value
constexpr double kWarned = 8888;       // the first fan's start was too high
constexpr int kTicksToPass = 10;       // checks with every fan turning, when the target is 0
constexpr int kCountDown = 300;
// Faster than any fan turns, with room to spare: a speed above it (or below 0, or not a number)
// is no fan's reading but a faulty sensor's or record's.
constexpr double kFastestFanRpm = 1'000'000;

struct Target
{
    double value = kDefaultTarget;
    // The service's value when it was there but unusable (not a finite number in 0..100).
    std::optional<QString> rejected;
};

// The required rise: 0 on a Mac mini, an iMac or an Apple processor (every fan only has to turn);
// otherwise "SPEED_DIFFERENT_TARGET" of the exam configuration's entry `examCode` when it is a
// finite number in 0..100 (a number or a text that is one), else the default.
Target speedDifferentTarget(const QString &modelId, const QString &processorName,
                            const QVariantMap &examConfig, const QString &examCode);

// A fan speed as the table shows it: whole revolutions per minute for a reading a fan can turn at,
// any other reading as it comes (its own text), since rounding it to a whole number could only
// make up a number it is not.
QString speedText(const QVariant &rpm);

enum class Verdict { Undecided, Passed, NotAvailable };

struct Check
{
    int fanCount = 0;
    double target = kDefaultTarget;
    QList<std::optional<double>> current; // speed percentage by fan index; missing counts as 0
    QList<double> start;                  // start value (or marker) by fan index
    int turningTicks = 0;                 // checks so far at which every fan turned
};

// One check of a running test. No fan: not available. A target of 0: a check at which every fan
// turns counts, the tenth passes. Otherwise every fan's rise over its start must be greater than
// the target. Updates `turningTicks`.
Verdict check(Check &state);

} // namespace FanRules
