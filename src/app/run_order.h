#pragma once
// Which exams a run holds and in which order: the exam rule from the service, narrowed and
// reordered by the edition flags and the machine's model, turned into the run order, the
// key-to-code dictionary and the side list's row keys with their first marks.
//
// A plain function of its inputs, so it is tested without the application state; ControllCenter
// feeds it the shared flags and the model facts and writes the result into AppDelegate.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

// The edition and mode flags that shape a run (useFormalServerForcibly shapes nothing here).
struct EditionFlags
{
    bool enableAllExams = false;
    bool addDesignatedExams = false;
    bool enableOnlyDesignatedExams = false;
    bool factoryMode = false;
    bool noRecycleMode = true;
    bool briskoVersion = false;
    bool tavloVersion = false;
};

// What the build needs to know about the machine.
struct ModelFacts
{
    bool isMacBook = true;          // a notebook: keeps the notebook exams
    bool isComputerHost = false;    // a desktop without a built-in display; asked only when not a notebook
    QString modelNameFromWeb;       // the marketing name ("" when unknown)
};

struct RunOrder
{
    QList<qint64> testOrder;               // exam codes in run order
    QHash<QString, qint64> testDictionary; // row key -> code, for the codes of the run
    int testCount = 0;                     // testOrder.size()
    QStringList allKeys;                   // the side list's row keys
    QList<int> checkKeys;                  // first mark of each row: -3 separator, -1 otherwise
    bool addDesignatedExams = false;       // the flag as the build leaves it (turned on by
                                           // enableOnlyDesignatedExams)
};

// Receives the build's log lines with their level.
using RunOrderLog = std::function<void(const QString &message, uint level)>;

namespace RunOrderBuilder {

// The mark of a separator row in checkKeys.
constexpr int separatorMark = -3;

// Builds the run from the exam rule (a map with "EXAM_AUTO_ITEMS" and "EXAM_MANUAL_ITEMS"; a null
// or non-map rule counts as empty, the latter with a level-3 line). Codes outside the catalogue
// are dropped with a level-3 line (1000, the exterior page's code, is kept); a code the rule
// lists twice is kept once, at its first place.
RunOrder build(const QVariant &rule, const EditionFlags &flags, const ModelFacts &model,
               const RunOrderLog &log = {});

// The row key of a code: its catalogue key, "ExteriorAndAccessory" for 1000, else "".
QString rowKeyOfCode(qint64 code);

// Row key -> code for every code of the order (a later code with the same key replaces an earlier).
QHash<QString, qint64> testDictionaryFor(const QList<qint64> &order);

// The codes of a rule list when it is, as a whole, an array of integers; otherwise empty.
// Accepts QVariantList and QJsonArray; integral doubles count as integers, booleans do not.
std::optional<QList<qint64>> integerCodes(const QVariant &list);

// Text forms for the log lines, in the style "(\n    a,\n    b\n)" and "{\n    k = v;\n}".
QString describe(const QStringList &list);
QString describe(const QList<qint64> &list);
QString describe(const QHash<QString, qint64> &dictionary);

} // namespace RunOrderBuilder
