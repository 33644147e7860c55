/*
 * Turns the service's exam rule into one run: build reads the rule's two code lists through
 * ruleMap, integerCodes and integerOf, drops codes that rowKeyOfCode cannot name, and collapses
 * repeats. It then narrows the order by edition flags and model facts and, when asked, pins the
 * designated exams. Afterwards it derives the key-to-code dictionary, the side list's row keys
 * with separators, and a mark per row. Everything is computed from the arguments alone; the
 * optional log only receives text made by the describe helpers.
 */
#include "app/run_order.h"

#include "app/exam_item.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <initializer_list>
#include <limits>

namespace RunOrderBuilder {

namespace {

// rowKeyOfCode falls back to the exterior page's key for this code when the catalogue gives it
// none, so build keeps 1000 instead of dropping it as unknown.
constexpr qint64 exteriorCode = 1000;

// Thunderbolt and touch screen: never in a run.
constexpr std::initializer_list<qint64> neverRun{1009, 1029};
// Removed when the machine is no notebook.
constexpr std::initializer_list<qint64> notebookExams{1014, 1001, 1002, 1019, 1024, 1025, 1026,
                                                      1028, 1031, 1040, 1021, 1022, 1034, 1038};
// Removed on a desktop without a built-in display.
constexpr std::initializer_list<qint64> builtInDisplayExams{1003, 1004, 1005, 1006, 1013, 1020, 1007};
// Kept only in factory mode.
constexpr std::initializer_list<qint64> factoryExams{1030, 1031, 1040, 1032, 1033, 1034};
// Disk SMART and fan: not examined on models whose name holds "M4".
constexpr std::initializer_list<qint64> m4Exclusions{1017, 1015};
// Microphone and the two speakers share one screen, so no separator stands between two of them.
constexpr std::initializer_list<qint64> audioTrio{1004, 1005, 1006};

// A linear scan is enough for these lists of at most fourteen codes.
bool contains(std::initializer_list<qint64> list, qint64 code)
{
    for (qint64 c : list)
        if (c == code)
            return true;
    return false;
}

// QList::removeAll takes out every occurrence, so a code repeated in the order leaves no copy
// behind.
void removeAll(QList<qint64> &order, std::initializer_list<qint64> codes)
{
    for (qint64 code : codes)
        order.removeAll(code);
}

// Yields a code only for integral numbers. Booleans, strings and other types reach the default
// branch and give nullopt, so one such element makes integerCodes reject its whole list.
std::optional<qint64> integerOf(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::UShort:
    case QMetaType::UInt:
        return value.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = value.toULongLong();
        // An unsigned value above qint64's maximum would turn negative when cast, so it is refused
        // rather than wrapped.
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(u);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        // JSON does not tell 1001 from 1001.0; a fraction is no code.
        const double d = value.toDouble();
        // 1001.0 passes and 1001.5 fails. The 9.0e15 bound stays below 2^53, where every integer
        // is still exact as a double, and it also keeps the cast in range.
        if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 9.0e15)
            return std::nullopt;
        return qint64(d);
    }
    default:
        // A QJsonValue wrapped in a variant is unwrapped only when it holds a number, then checked
        // again as a plain double.
        if (value.metaType() == QMetaType::fromType<QJsonValue>()) {
            const QJsonValue json = value.value<QJsonValue>();
            if (json.isDouble())
                return integerOf(json.toVariant());
        }
        return std::nullopt;
    }
}

// Accepts the four dictionary shapes a rule can arrive in. A QJsonValue that is not an object
// gives nullopt, as does any other type, and build then logs at level 3.
std::optional<QVariantMap> ruleMap(const QVariant &rule)
{
    if (rule.metaType() == QMetaType::fromType<QJsonValue>()) {
        const QJsonValue json = rule.value<QJsonValue>();
        if (json.isObject())
            return json.toObject().toVariantMap();
        return std::nullopt;
    }
    if (rule.metaType() == QMetaType::fromType<QJsonObject>())
        return rule.toJsonObject().toVariantMap();
    if (rule.typeId() == QMetaType::QVariantMap)
        return rule.toMap();
    if (rule.typeId() == QMetaType::QVariantHash) {
        QVariantMap map;
        const QVariantHash hash = rule.toHash();
        // Copying into a QMap reorders the keys, which is harmless because the rule's entries are
        // only looked up by name.
        for (auto it = hash.begin(); it != hash.end(); ++it)
            map.insert(it.key(), it.value());
        return map;
    }
    return std::nullopt;
}

} // namespace

// All or nothing: one non-integral element rejects the list. An empty list gives an empty list of
// codes, not nullopt.
std::optional<QList<qint64>> integerCodes(const QVariant &list)
{
    QVariantList elements;
    if (list.metaType() == QMetaType::fromType<QJsonArray>())
        elements = list.toJsonArray().toVariantList();
    else if (list.typeId() == QMetaType::QVariantList)
        elements = list.toList();
    else
        return std::nullopt;

    QList<qint64> codes;
    codes.reserve(elements.size());
    for (const QVariant &element : elements) {
        const std::optional<qint64> code = integerOf(element);
        if (!code)
            return std::nullopt;
        codes.append(*code);
    }
    return codes;
}

// The catalogue is asked first; an empty result is how build recognises an unknown code.
QString rowKeyOfCode(qint64 code)
{
    const QString key = ExamItem::keyOf(code);
    if (!key.isEmpty())
        return key;
    if (code == exteriorCode)
        return ViewItemKey::exteriorAndAccessory();
    return QString("");
}

// insert replaces, so if two codes share a row key the later one in the order wins.
QHash<QString, qint64> testDictionaryFor(const QList<qint64> &order)
{
    QHash<QString, qint64> dictionary;
    for (qint64 code : order)
        dictionary.insert(rowKeyOfCode(code), code);
    return dictionary;
}

QString describe(const QStringList &list)
{
    if (list.isEmpty())
        return QStringLiteral("(\n)");
    return QStringLiteral("(\n    ") + list.join(QStringLiteral(",\n    ")) + QStringLiteral("\n)");
}

QString describe(const QList<qint64> &list)
{
    QStringList texts;
    for (qint64 code : list)
        texts.append(QString::number(code));
    return describe(texts);
}

QString describe(const QHash<QString, qint64> &dictionary)
{
    QStringList keys = dictionary.keys();
    keys.sort();
    QString text = QStringLiteral("{\n");
    for (const QString &key : keys)
        text += QStringLiteral("    %1 = %2;\n").arg(key).arg(dictionary.value(key));
    return text + QStringLiteral("}");
}

// Order of steps: gather the rule's codes, apply the override flags, filter, pin the designated
// exams, then derive the dictionary, rows and marks from the final order.
RunOrder build(const QVariant &rule, const EditionFlags &flags, const ModelFacts &model,
               const RunOrderLog &log)
{
    // An empty log function makes every message a no-op.
    const auto say = [&log](const QString &message, uint level) {
        if (log)
            log(message, level);
    };

    RunOrder run;
    run.addDesignatedExams = flags.addDesignatedExams;
    QList<qint64> order;

    QVariantMap ruleItems;
    // A null or invalid rule leaves ruleItems empty without any log line; only a rule of the wrong
    // shape is reported.
    if (!rule.isNull() && rule.isValid()) {
        if (const std::optional<QVariantMap> map = ruleMap(rule))
            ruleItems = *map;
        else
            say(QStringLiteral("The exam rule is not a dictionary; it names no exams"), 3);
    }

    // Auto items come before manual items, and repeats are checked across both lists. Auto [1003,
    // 1003] with manual [1003] keeps a single 1003 and logs two level-1 lines.
    const auto appendItems = [&](const QString &name) {
        if (!ruleItems.contains(name))
            return;
        const std::optional<QList<qint64>> codes = integerCodes(ruleItems.value(name));
        if (!codes) {
            say(QStringLiteral("%1 is not a list of exam codes; ignored").arg(name), 3);
            return;
        }
        for (qint64 code : *codes) {
            if (rowKeyOfCode(code).isEmpty()) {
                say(QStringLiteral("Unknown exam code %1 in %2 dropped").arg(code).arg(name), 3);
                continue;
            }
            if (order.contains(code)) {
                say(QStringLiteral("Exam code %1 listed again in %2; kept once").arg(code).arg(name), 1);
                continue;
            }
            order.append(code);
        }
    };
    appendItems(QStringLiteral("EXAM_AUTO_ITEMS"));
    appendItems(QStringLiteral("EXAM_MANUAL_ITEMS"));

    // The catalogue's own order replaces the rule. enableOnlyDesignatedExams, checked next, then
    // empties the order again.
    if (flags.enableAllExams) {
        order.clear();
        for (const ExamItem *item : ExamItem::all())
            order.append(item->identifier());
    }
    if (flags.enableOnlyDesignatedExams) {
        run.addDesignatedExams = true;
        order.clear();
    }

    removeAll(order, neverRun);
    // isComputerHost is consulted only for a machine that is not a notebook.
    if (!model.isMacBook) {
        removeAll(order, notebookExams);
        if (model.isComputerHost)
            removeAll(order, builtInDisplayExams);
    }
    if (!flags.factoryMode)
        removeAll(order, factoryExams);

    say(QStringLiteral("this device name :") + model.modelNameFromWeb, 0);
    // The match is case-sensitive and anywhere in the name.
    if (model.modelNameFromWeb.contains(QLatin1String("M4"))) {
        say(QStringLiteral("remove SMART & Fan identifier"), 0);
        removeAll(order, m4Exclusions);
    }

    // The designated exams stand in the run whatever the filters above took out.
    if (run.addDesignatedExams) {
        // Order [1003, 1010] becomes [1001, 1002, 1003, 1013, 1010]. 1001 and 1002 come back even
        // on a non-notebook, whose filter took them out above.
        order.removeAll(1001);
        order.insert(0, 1001);
        order.removeAll(1002);
        // Index 1 is always valid here, because 1001 was just placed at index 0.
        order.insert(1, 1002);
        order.removeAll(1013);
        order.append(1013);
        order.removeAll(1010);
        order.append(1010);
    }

    run.testOrder = order;
    // Built after the pinning step, so the dictionary matches testOrder exactly.
    run.testDictionary = testDictionaryFor(order);
    say(QStringLiteral("TestOrderArray: ") + describe(order), 1);
    say(QStringLiteral("TestDictionary: ") + describe(run.testDictionary), 1);
    run.testCount = int(order.size());

    // A reference, so the rows below are appended straight into the result.
    QStringList &keys = run.allKeys;
    if (!flags.noRecycleMode)
        keys << ViewItemKey::exteriorAndAccessory() << ViewItemKey::separator();
    if (flags.briskoVersion)
        keys << ViewItemKey::brkCosmetics() << ViewItemKey::separator();
    // Each row is followed by a separator unless it is the last, or it and the next row both
    // belong to the audio trio. Thus [1004, 1005, 1003] gives 1004, 1005, separator, 1003.
    for (qsizetype i = 0; i < order.size(); ++i) {
        keys << rowKeyOfCode(order.at(i));
        if (i + 1 < order.size()
            && !(contains(audioTrio, order.at(i)) && contains(audioTrio, order.at(i + 1))))
            keys << ViewItemKey::separator();
    }
    // The closing pages are appended even when the order is empty.
    keys << ViewItemKey::separator()
         << (flags.tavloVersion ? ViewItemKey::tavloCosmetics() : ViewItemKey::resultPage())
         << ViewItemKey::separator() << ViewItemKey::contactPage() << ViewItemKey::separator()
         << ViewItemKey::warrantyPage();
    say(QStringLiteral("testDelegate.allKeys: ") + describe(keys), 1);

    // checkKeys runs parallel to allKeys, one mark per row at the same index.
    for (const QString &key : keys)
        run.checkKeys.append(key == ViewItemKey::separator() ? separatorMark
                                                             : int(ExamItem::resultNotTested));
    return run;
}

} // namespace RunOrderBuilder
