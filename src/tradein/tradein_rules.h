#pragma once
// The decisions of the trade-in pages as plain functions: the machine summary's texts, the count of
// exams not passed, the strict price reading, the condition rows of the partner's visual exam, the
// bodies of the ID photo upload and the print code request, the receipt's file checks, and which
// navigations of the partner's web page leave for the browser.
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <optional>

namespace TradeInRules {

// ---- Machine summary panel ----
// "256 GB 1000 GB " (each capacity followed by " GB ").
QString capacityText(const QVariantList &modelCapacity);
// "<processor> <count> cores <speed> Ghz".
QString cpuText(const QString &processorName, qint64 processorCount, const QString &processorSpeed);
// "<memory> GB".
// In all three a value that is missing (empty, or no count) is left out together with its unit.
QString memoryText(const QString &physicalMemory);

// ---- Exam counts ----
// The exams of the run that did not pass: testCount minus the side-list marks that are 1 or -2.
int testStatus(const QList<int> &checkKeys, int testCount);
// The entries of ExamResult marked -1 (not tested) or 0 (failed).
int notPassedCount(const QVariantMap &examResult);

// ---- Price ----
// A price as the operator types it: digits with at most one decimal point and at most two
// decimals, white space around it ignored; nothing else (no sign, exponent, separators or text).
std::optional<double> parsePrice(const QString &text);
// A price in the currency style of the given locale name ("ko_KR").
QString currencyText(double price, const QString &localeName);

// ---- Visual exam ----
// The condition codes of ExteriorResult's "visual_exam": whole numbers only (text codes,
// fractions and doubles beyond 2^53 do not count).
QList<qint64> visualExamCodes(const QVariantMap &exteriorResult);
// Whether "visual_exam" holds at least one element.
bool hasVisualExam(const QVariantMap &exteriorResult);
// The text keys of the three condition rows, chosen by the codes. With no code at all each row
// says that its part was not checked; the accessories' last rule ("NoChargerNoBox") holds only for
// a list with codes in it.
QString displayConditionKey(const QList<qint64> &codes);
QString exteriorConditionKey(const QList<qint64> &codes);
QString accessoriesConditionKey(const QList<qint64> &codes);

// ---- ID photos ----
inline constexpr const char *kIdCardPath = "app/api/post_idcard_picture_halvex_watermark";
// "data:image/jpeg;base64,<Base64 of the JPEG, no line breaks>".
QString jpegDataUrl(const QByteArray &jpeg);
QJsonObject idCardBody(qint64 orderId, qint64 userId, const QByteArray &frontJpeg, const QByteArray &backJpeg);

// ---- Receipt ----
inline constexpr const char *kPrintCodePath = "app/notebook/get/print/code";
inline constexpr const char *kPrintExportPath = "prints/export";
QJsonObject printCodeBody(qint64 orderId, qint64 userId);
// The print code of a print code reply: "result" the number 0 and "print_code" a non-empty text or
// a whole number (written in decimal).
std::optional<QString> printCodeOf(const QJsonObject &reply);
// The form body of the receipt download: "print_code=<code>", percent-encoded.
QByteArray printExportBody(const QString &printCode);
// Whether downloaded data is a PDF document (it starts with "%PDF").
bool isPdf(const QByteArray &data);
// The file name a download's Content-Disposition header suggests ("filename*" in UTF-8 before
// "filename"), as sent: empty when it suggests none.
QString suggestedFileName(const QByteArray &contentDisposition);
// The receipt's file name: the suggested name reduced to a safe base name (no folders, no leading
// dot or dash; whole characters as TextCharacters counts them, each kept when it is a letter or a
// digit with its marks, or ".", "-" or "_", any other run of characters made one "_"; at most
// kMaxReceiptStemBytes of UTF-8 before ".pdf", which it always ends in, cut between characters). When nothing
// of it is left, ours: "receipt-<order>.pdf", the order number reduced to letters, digits, "-"
// and "_" (at most 64; "receipt.pdf" when nothing is left of that either).
inline constexpr int kMaxReceiptStemBytes = 100;
QString receiptFileName(const QString &suggested, const QString &orderNumber);

// ---- Visual exam result ----
inline constexpr const char *kVisualExamPath = "app/notebook/visual/exam";
inline constexpr const char *kVisualResultPath = "app/notebook/get/visual/result";

// ---- Partner web pages ----
inline constexpr const char *kBannerPathAndQuery = "banner/app/appurl_computer?tessiv";
// Whether a navigation to `url` leaves the embedded page for the default browser: a web address
// whose full text contains the brand domain (anywhere, the query included).
bool opensInBrowser(const QUrl &url, const QString &brandDomain);

} // namespace TradeInRules
