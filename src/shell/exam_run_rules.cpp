/*
 * Pure functions of their inputs, with no state kept between calls. The upload bodies all build on
 * resultItem and bodyWithItems. The Start button's words, title keys and colours come from one
 * table whose row index is the StartButtonStatus value. The page host's list is built from the
 * screen keys, filtered by allKeys and closed by the trade-in and evaluation pages.
 */
#include "shell/exam_run_rules.h"

#include "app/exam_item.h"

#include <QUrlQuery>

#include <algorithm>
#include <iterator>

namespace ExamRunRules {

QVariantMap resultItem(qint64 code, int mark)
{
    return QVariantMap{{QStringLiteral("EXAM_TIME"), 0},
                       {QStringLiteral("ITEM_ID"), code},
                       {QStringLiteral("REASON"), QString("")},
                       {QStringLiteral("RESULT"), mark}};
}

namespace {
QVariantMap bodyWithItems(const QVariantList &items, const QString &examToken, const QString &imei)
{
    return QVariantMap{{QStringLiteral("EXAM_ITEMS"), items},
                       {QStringLiteral("EXAM_TOKEN"), examToken},
                       {QStringLiteral("IMEI"), imei}};
}
} // namespace

QVariantMap singleResultBody(qint64 code, int mark, const QString &examToken, const QString &imei)
{
    return bodyWithItems(QVariantList{resultItem(code, mark)}, examToken, imei);
}

QVariantMap fullResultBody(const QVariantMap &examResult, const QString &examToken, const QString &imei,
                           const QList<qint64> &runOrder)
{
    QVariantList items;
    QList<qint64> sent;
    // Skips values that do not convert to int and codes already sent, so an exam both in runOrder
    // and in the map goes out once, at its runOrder place; marks outside the four, such as -3, are
    // dropped.
    const auto add = [&items, &sent](qint64 code, const QVariant &value) {
        bool markOk = false;
        const int mark = value.toInt(&markOk);
        if (!markOk || sent.contains(code))
            return;
        if (mark == markPassed || mark == markFailed || mark == markNotTested || mark == markNotAvailable) {
            items.append(resultItem(code, mark));
            sent.append(code);
        }
    };
    // Codes of runOrder missing from the map add nothing, and a code repeated in runOrder is sent
    // once.
    for (qint64 code : runOrder) {
        const auto found = examResult.constFind(QString::number(code));
        if (found != examResult.cend())
            add(code, found.value());
    }
    // QVariantMap walks its keys in string order, so "10" comes before "9".
    for (auto it = examResult.cbegin(); it != examResult.cend(); ++it) {
        bool codeOk = false;
        const qint64 code = it.key().toLongLong(&codeOk);
        // Keys that are not whole numbers are left out.
        if (codeOk)
            add(code, it.value());
    }
    return bodyWithItems(items, examToken, imei);
}

QVariantMap examEndBody(const QString &examToken, const QString &imei)
{
    return QVariantMap{{QStringLiteral("EXAM_TOKEN"), examToken}, {QStringLiteral("IMEI"), imei}};
}

QString localeCode(const QString &localeIdentifier)
{
    const QString &id = localeIdentifier;
    // zh_TW and zh_CN must match exactly; the other parts match anywhere in the identifier. So
    // "ko_KR" gives "ko-KR", "zh-Hant-TW" stays as it is, and "zh_HK" and "de_DE" give "en".
    const bool known = id == QLatin1String("zh_TW") || id == QLatin1String("zh_CN")
        || id.contains(QLatin1String("ko_")) || id.contains(QLatin1String("ko-"))
        || id.contains(QLatin1String("zh-Hant")) || id.contains(QLatin1String("zh-Hans"))
        || id.contains(QLatin1String("vi"));
    if (!known)
        return QStringLiteral("en");
    QString code = id;
    return code.replace(QLatin1Char('_'), QLatin1Char('-'));
}

QUrl reportUrl(const QString &portalBase, const QString &examToken, const QString &imei,
               const QString &locale)
{
    QString base = portalBase;
    // Without the slash, "exams/print" would be joined onto the last segment of the base path
    // instead of following it.
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    QUrl url(base + QStringLiteral("exams/print"));
    // Every value fully percent-encoded, so '&', '=', '+', '#' and spaces cannot change the query.
    const auto enc = [](const QString &v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); };
    const QString query = QStringLiteral("token=") + enc(examToken) + QStringLiteral("&imei=")
        + enc(imei) + QStringLiteral("&locale=") + enc(locale);
    // StrictMode takes the query as already encoded text, so the escapes made above are kept.
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

SideRowKind sideRowKind(const QString &rowKey)
{
    if (rowKey == ViewItemKey::separator())
        return SideRowKind::separator;
    if (rowKey == ViewItemKey::exteriorAndAccessory() || rowKey == ViewItemKey::resultPage())
        return SideRowKind::page;
    if (rowKey == ViewItemKey::contactPage() || rowKey == ViewItemKey::warrantyPage())
        return SideRowKind::hiddenPage;
    return SideRowKind::exam;
}

double sideRowHeight(SideRowKind kind)
{
    switch (kind) {
    case SideRowKind::separator: return 5.0;
    case SideRowKind::page: return 39.0;
    // The float literal is widened, so the height equals float 0.1, not the double 0.1.
    case SideRowKind::hiddenPage: return double(0.1f);
    case SideRowKind::exam: return 30.0;
    }
    // Reached only for a value outside the enum.
    return 30.0;
}

int sideListRowCount(qsizetype allKeysCount)
{
    // 10 keys give 6 rows; 4 or fewer give 0.
    return allKeysCount > 4 ? int(allKeysCount - 4) : 0;
}

QString markImageName(int mark)
{
    switch (mark) {
    case markPassed: return QStringLiteral("pass");
    case markFailed: return QStringLiteral("fail");
    case markNotTested: return QStringLiteral("unchecked");
    case markNotAvailable: return QStringLiteral("NotAvailableIcon");
    default: return QString();
    }
}

QList<int> autoRunStartMarks(const QStringList &allKeys)
{
    QList<int> marks;
    marks.reserve(allKeys.size());
    for (const QString &key : allKeys)
        marks.append(key == ViewItemKey::separator() ? markSeparator : markNotTested);
    return marks;
}

int swipeStep(double scrollSum)
{
    if (scrollSum < -500.0)
        return 1;
    if (scrollSum > 500.0)
        return -1;
    return 0;
}

int startButtonStatusForMark(int mark)
{
    switch (mark) {
    case markNotAvailable: return statusNotAvailable;
    case markFailed: return statusFailed;
    case markPassed: return statusPassed;
    default: return statusStart;
    }
}

namespace {
struct StatusWord
{
    const char *word;
    const char *titleKey;
    int red, green, blue;
};
// The rows must stay in StartButtonStatus order, since a row's index is its status: "Start" is row
// 0 and "Complete" row 5. Only "NotAvailable" has a title key that differs from its word.
constexpr StatusWord kStatusWords[] = {
    {"Start", "Start", 249, 129, 114},          {"Testing", "Testing", 69, 165, 224},
    {"Passed", "Passed", 143, 226, 149},        {"Failed", "Failed", 249, 129, 114},
    {"NotAvailable", "Not_Available", 69, 165, 224}, {"Complete", "Complete", 69, 165, 224}};
} // namespace

int startButtonStatusForWord(const QString &status)
{
    // The index found is returned as the status itself.
    for (int i = 0; i < int(std::size(kStatusWords)); ++i)
        if (status == QLatin1String(kStatusWords[i].word))
            return i;
    return -1;
}

QString startButtonTitleKey(int status)
{
    // Any status outside 0..5 gets an empty key.
    if (status < 0 || status >= int(std::size(kStatusWords)))
        return QString();
    return QString::fromLatin1(kStatusWords[status].titleKey);
}

QColor startButtonColour(int status)
{
    if (status < 0 || status >= int(std::size(kStatusWords)))
        return QColor();
    const StatusWord &w = kStatusWords[status];
    return QColor(w.red, w.green, w.blue);
}

QColor countDownLabelColour(bool darkAppearance)
{
    return darkAppearance ? QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.62f) : QColor::fromRgbF(1.0f, 0.23f, 0.19f, 0.6f);
}

double progressPercent(const QList<int> &checkKeys, int testCount)
{
    if (testCount <= 0)
        return 0.0;
    int done = 0;
    // Every mark other than -1 and -3 counts as done, including values outside the known marks.
    // Three results with testCount 8 give 37.5, which progressText writes as "37.50 %".
    for (int mark : checkKeys)
        if (mark != markNotTested && mark != markSeparator)
            ++done;
    return double(done) / double(testCount) * 100.0;
}

QString progressText(double percent)
{
    // "%%" prints a literal percent sign after the number.
    return QString::asprintf("%0.2f %%", percent);
}

QString evaluatePageIdentifier()
{
    return QStringLiteral("EvaluateWebView");
}

QString recycleContainerIdentifier()
{
    return QStringLiteral("RecycleTabView");
}

namespace {
bool isAudioKey(const QString &key)
{
    return key == ExamItem::microphone()->key() || key == ExamItem::leftSpeaker()->key()
        || key == ExamItem::rightSpeaker()->key();
}
} // namespace

QString pageIdentifierForRowKey(const QString &rowKey)
{
    return isAudioKey(rowKey) ? ExamItem::microphoneAndSpeakerKey() : rowKey;
}

QStringList hostPageIdentifiers(const QStringList &screenKeys, const QStringList &allKeys,
                                bool keepTradeInPages)
{
    QStringList made = screenKeys;
    made << ViewItemKey::contactPage() << ViewItemKey::warrantyPage() << ViewItemKey::resultPage();
    QStringList pages;
    // Each page goes before all pages made earlier.
    for (auto it = made.crbegin(); it != made.crend(); ++it) {
        const QString &id = *it;
        bool keep = false;
        if (id == ExamItem::microphoneAndSpeakerKey()) {
            // The shared audio page has no row of its own, so it stays when allKeys holds any of
            // its three exams.
            keep = std::any_of(allKeys.cbegin(), allKeys.cend(), isAudioKey);
        } else {
            keep = allKeys.contains(id);
        }
        if (keep)
            pages.append(id);
    }
    if (keepTradeInPages) {
        // The questionnaires and the exterior page stand where the run has their rows; the
        // trade-in container, which no row names, always.
        for (const QString &id : {ViewItemKey::exteriorAndAccessory(), ViewItemKey::brkCosmetics(),
                                  ViewItemKey::tavloCosmetics()})
            if (allKeys.contains(id))
                pages.append(id);
        // The container is added whenever trade-in pages are kept, whatever allKeys holds.
        pages.append(recycleContainerIdentifier());
    }
    // The evaluation page is not checked against allKeys and is always last.
    pages.append(evaluatePageIdentifier());
    return pages;
}

QStringList notAvailableKeys(bool isMacBook, bool isComputerHost, const QString &modelNameFromWeb)
{
    QStringList keys;
    if (!isMacBook) {
        keys << QStringLiteral("BatteryHealth") << QStringLiteral("Keyboard") << QStringLiteral("TouchPad")
             << QStringLiteral("ForceTouch") << QStringLiteral("FiveFingerTouch")
             << QStringLiteral("LeftClick") << QStringLiteral("RightClick") << QStringLiteral("ChargePort")
             << QStringLiteral("BatteryTest") << QStringLiteral("BatteryChargeTest")
             << QStringLiteral("TouchID") << QStringLiteral("KeyboardLed")
             << QStringLiteral("BatteryManual") << QStringLiteral("TouchBar");
        // The desktop list is added only on top of the notebook list, that is only when isMacBook
        // is false.
        if (isComputerHost)
            keys << QStringLiteral("Camera") << QStringLiteral("Microphone") << QStringLiteral("LeftSpeaker")
                 << QStringLiteral("RightSpeaker") << QStringLiteral("Display")
                 << QStringLiteral("LightSensor") << QStringLiteral("Headphone");
    }
    // A case-sensitive substring test on the service's model name, applied whether or not the
    // model is a notebook.
    if (modelNameFromWeb.contains(QLatin1String("M4")))
        keys << QStringLiteral("Fan") << QStringLiteral("DiskSMART");
    return keys;
}

} // namespace ExamRunRules
