#pragma once
// The rules of an exam run that the shell's screens share, as plain functions of their inputs:
// the bodies of the result uploads and the exam end, the report page's address, what a side-list
// row looks like, the marks an auto run starts from, the progress share, which pages the page
// host keeps and which exams a model lacks.
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

namespace ExamRunRules {

// ---- Result marks (also the values of checkKeys) ----
constexpr int markPassed = 1;
constexpr int markFailed = 0;
constexpr int markNotTested = -1;
constexpr int markNotAvailable = -2;
constexpr int markSeparator = -3;

// ---- Uploads ----
// One item of a result upload: EXAM_TIME 0, ITEM_ID the code, REASON "", RESULT the mark.
QVariantMap resultItem(qint64 code, int mark);
// The single-result body (request type 14): one item, the exam token and the serial number.
QVariantMap singleResultBody(qint64 code, int mark, const QString &examToken, const QString &imei);
// The full result body (request type 14): one item per entry of `examResult` (exam code as
// decimal text -> mark) whose mark is 1, 0, -1 or -2, the exams of `runOrder` first in that order,
// the rest in key order; other entries (and keys that are not codes) are left out. The body holds
// EXAM_ITEMS, EXAM_TOKEN and IMEI and nothing else: the order of the items is how the service
// learns the run's order.
QVariantMap fullResultBody(const QVariantMap &examResult, const QString &examToken, const QString &imei,
                           const QList<qint64> &runOrder = {});
// The exam end (request type 17).
QVariantMap examEndBody(const QString &examToken, const QString &imei);

// ---- Report page ----
// The report's locale code for a locale identifier: "zh_TW" and "zh_CN", and identifiers that
// contain "ko_", "ko-", "zh-Hant", "zh-Hans" or "vi", with "_" turned into "-"; "en" otherwise.
QString localeCode(const QString &localeIdentifier);
// "<portal>exams/print?token=..&imei=..&locale=..", every value percent-encoded. Use
// toString(QUrl::FullyEncoded) when the text is needed.
QUrl reportUrl(const QString &portalBase, const QString &examToken, const QString &imei,
               const QString &locale);

// ---- Side list ----
enum class SideRowKind { separator, page, hiddenPage, exam };
SideRowKind sideRowKind(const QString &rowKey);
// Row height in points: separator 5, page 39, hidden page 0.1, exam 30.
double sideRowHeight(SideRowKind kind);
// The list shows every row of allKeys but the last four (never a negative count).
int sideListRowCount(qsizetype allKeysCount);
// The image of an exam row's mark: "pass", "fail", "unchecked", "NotAvailableIcon", or "" for
// any other mark.
QString markImageName(int mark);

// ---- Auto run ----
// The marks an auto run starts from: -3 at separator rows, -1 everywhere else.
QList<int> autoRunStartMarks(const QStringList &allKeys);
// The row an auto run moves to after a verdict: the exam two rows on, past the separator.
inline int nextExamRow(int row) { return row + 2; }
inline int previousExamRow(int row) { return row - 2; }
// A two-finger swipe's horizontal sum: +1 moves to the next exam (below -500), -1 to the
// previous one (above 500), 0 does nothing (exactly +-500 included).
int swipeStep(double scrollSum);

// ---- Test screen ----
// Start-button statuses.
enum StartButtonStatus { statusStart = 0, statusTesting = 1, statusPassed = 2, statusFailed = 3,
                         statusNotAvailable = 4, statusComplete = 5 };
// The status shown for a recorded mark while no test runs.
int startButtonStatusForMark(int mark);
// The status of a pattern screen's status word ("Start", "Testing", "Passed", "Failed",
// "NotAvailable", "Complete"), or -1 for any other word.
int startButtonStatusForWord(const QString &status);
// The title key of a status ("Start", "Testing", "Passed", "Failed", "Not_Available", "Complete").
QString startButtonTitleKey(int status);
// The background of a status: Start and Failed 249/129/114, Passed 143/226/149, the others
// 69/165/224; invalid for an unknown status.
QColor startButtonColour(int status);
// The countdown label's colour: white at alpha 0.62 on the dark appearance (macOS 10.14 and
// later), else red 1.0, green 0.23, blue 0.19 at alpha 0.6.
QColor countDownLabelColour(bool darkAppearance);

// ---- Progress ----
// Share of the run's exams with a result (marks other than -1 and -3), in percent; 0 when the
// run holds no exams.
double progressPercent(const QList<int> &checkKeys, int testCount);
// "12.50 %"
QString progressText(double percent);

// ---- Page host ----
// The evaluation page's identifier (a trade-in page the host always places last).
QString evaluatePageIdentifier();
// The trade-in page container's identifier: the shell's trade-in entry and the retail partner's
// questionnaire show the container by it.
QString recycleContainerIdentifier();
// The page of a row key: the microphone and both speakers share "MicrophoneAndSpeaker".
QString pageIdentifierForRowKey(const QString &rowKey);
// The pages the host keeps, in its order: the screens of `screenKeys` (the key-to-screen table's
// order) and then the contact, warranty and result pages are each put before all made earlier,
// every page whose key is not in allKeys is dropped (the audio page stays when any of its three
// exams is in allKeys), and the evaluation page comes last. With `keepTradeInPages` (the partner
// editions) the exterior page and the questionnaires whose rows allKeys holds, and the trade-in
// container, stand before it.
QStringList hostPageIdentifiers(const QStringList &screenKeys, const QStringList &allKeys,
                                bool keepTradeInPages = false);
// The exams a model lacks, recorded as not available when the page host first appears: the
// notebook exams on a model that is no notebook, then the display and audio exams on a desktop
// without a built-in display, then fan and disk SMART when the service's model name holds "M4".
QStringList notAvailableKeys(bool isMacBook, bool isComputerHost, const QString &modelNameFromWeb);

} // namespace ExamRunRules
