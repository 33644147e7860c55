// The wire form of the numbered requests and the service's vocabulary tables.
#include <QDateTime>
#include <gtest/gtest.h>

#include "service/form_encoding.h"
#include "service/quenvo_server_util.h"

namespace {

struct EncodingCase
{
    const char *name;
    QVariantMap parameters;
    QByteArray body;
};

// The expected bodies show the encoder's rules: map keys go out in sorted order, so B follows A
// although B is listed first; nesting becomes bracketed key paths with the brackets
// percent-encoded; each list item repeats its key with an empty bracket pair; and pairs are joined
// with '&'.
TEST(FormEncoding, EncodesNestedValuesInKeyOrder)
{
    // Rows trace the rules. Space becomes %20, not '+', and '&', '=' and ':' are escaped, while
    // '/', '?', '~', '.', '-' and '_' pass through. The é goes out as its two UTF-8 bytes. true
    // and false become 1 and 0, and 1.5 stays 1.5. A null value writes the bare key with no '='.
    // Both an empty and a null QString write "key=". A UTC date keeps its milliseconds and a
    // trailing Z.
    const QList<EncodingCase> cases{
        {"nested dictionary and array",
         {{"B", 1}, {"A", QVariantMap{{"y", "2"}, {"x", QVariantList{1, 2}}}}},
         "A%5Bx%5D%5B%5D=1&A%5Bx%5D%5B%5D=2&A%5By%5D=2&B=1"},
        {"array of dictionaries",
         {{"EXTRA_INFO", QVariantList{QVariantMap{{"EXTRA_ID", 1}, {"RESULT", "x"}}}}},
         "EXTRA_INFO%5B%5D%5BEXTRA_ID%5D=1&EXTRA_INFO%5B%5D%5BRESULT%5D=x"},
        {"reserved and non-ASCII characters",
         {{"T", QStringLiteral("a b&c=d/e?f~g.h-i_j\u00e9")}},
         "T=a%20b%26c%3Dd/e?f~g.h-i_j%C3%A9"},
        {"booleans, reals, null and empty text",
         {{"a", true}, {"b", false}, {"c", 1.5}, {"d", QVariant::fromValue(nullptr)}, {"e", ""},
          {"f", QString()}},
         "a=1&b=0&c=1.5&d&e=&f="},
        {"date as ISO 8601",
         {{"D", QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC)}},
         "D=2024-05-06T07%3A08%3A09.000Z"},
        {"string list", {{"L", QStringList{"x", "y"}}}, "L%5B%5D=x&L%5B%5D=y"},
    };
    // Each row is checked on its own, and its name is streamed into the failure message so a
    // mismatch points at its row.
    for (const EncodingCase &c : cases)
        EXPECT_EQ(FormEncoding::encode(c.parameters), c.body) << c.name;
}

TEST(ServerUtil, ResolvesRequestTypesToPathsAndTexts)
{
    // One expected mapping: a request type and app type in, the path and progress text that
    // serverAPIURL must give out.
    struct Row
    {
        uint type;
        uint appType;
        const char *path;
        const char *text;
    };
    // An empty path marks a pair that yields no URL. Type 0 with app type 7, and type 30, give no
    // text either, while type 4 with app type 4 still yields a text. Types 11 and 12 share one
    // path and text.
    const QList<Row> rows{
        {0, 6, "api/app/exam/start", "(Exam) Start"},
        {0, 7, "", ""},
        {0, 3, "api/quenvoscan/login", "(Scan) Logining"},
        {4, 6, "api/exam/execute", "(AF) Executing device"},
        {4, 4, "", "(Ready) Shouldn't be called"},
        {11, 6, "api/app/crash", "Sending crash log"},
        {12, 6, "api/app/crash", "Sending crash log"},
        {14, 6, "api/app/exam/update", "Update test result"},
        {15, 6, "api/app/exam/log/upload", "Uploading exam log"},
        {17, 6, "api/app/exam/end", "Exam End"},
        {29, 6, "api/vqn/stock/search/po", "Checking PO number"},
        {30, 6, "", ""},
    };
    for (const Row &r : rows) {
        // The text is preset to a marker, so a row expecting "" proves serverAPIURL overwrote the
        // out-parameter rather than leaving it alone.
        QString text = QStringLiteral("unset");
        EXPECT_EQ(QuenvoServerUtil::serverAPIURL(r.type, r.appType, 1, 1, &text),
                  QString::fromLatin1(r.path))
            << r.type << "/" << r.appType;
        EXPECT_EQ(text, QString::fromLatin1(r.text)) << r.type << "/" << r.appType;
    }
    // appTypeString names an app type on its own, apart from any request type.
    EXPECT_EQ(QuenvoServerUtil::appTypeString(6), "Start");
    EXPECT_EQ(QuenvoServerUtil::appTypeString(9), "Tag");
}

TEST(ServerUtil, GeneralUrlsPortsAndKeyNumbers)
{
    qunsetenv("TESSIV_LOGGER_BASE");
    QString text;
    const QString production = QuenvoServerUtil::serverGeneralAPIURL(1, 1, 1, &text);
    EXPECT_TRUE(production.endsWith("/api/upload_log"));
    EXPECT_EQ(text, "Logger.");
    // With 65 instead of 1 as the third argument, the path is the same but the URL differs, so
    // that argument changes the part before the path.
    const QString test = QuenvoServerUtil::serverGeneralAPIURL(1, 1, 65);
    EXPECT_TRUE(test.endsWith("/api/upload_log"));
    EXPECT_NE(test, production);
    EXPECT_TRUE(QuenvoServerUtil::serverGeneralAPIURL(0, 1, 1).endsWith("/api/record/new"));
    // Type 2 yields an empty URL and also empties the text that the first call set to "Logger.".
    EXPECT_EQ(QuenvoServerUtil::serverGeneralAPIURL(2, 1, 1, &text), "");
    EXPECT_EQ(text, "");

    EXPECT_EQ(QuenvoServerUtil::serverPort(9), "8443");
    EXPECT_EQ(QuenvoServerUtil::serverPort(18), "8080");
    EXPECT_EQ(QuenvoServerUtil::serverPort(23), "");
    EXPECT_EQ(QuenvoServerUtil::httpsURLWithServer("h", "", "p"), "https://h/p");
    EXPECT_EQ(QuenvoServerUtil::httpURLWithServer("h", "8080", "p"), "http://h:8080/p");
    EXPECT_TRUE(QuenvoServerUtil::serverURL(9).endsWith(":8443/"));
    EXPECT_TRUE(QuenvoServerUtil::serverURL(19).startsWith("http://"));
    // Kind 0 and 99, which lies beyond the 0 to 24 range checked below, resolve to the same URL.
    EXPECT_EQ(QuenvoServerUtil::serverURL(0), QuenvoServerUtil::serverURL(99));
    // Every kind checked ends in '/', so a caller can append a path without adding a separator.
    for (int kind = 0; kind <= 24; ++kind)
        EXPECT_TRUE(QuenvoServerUtil::serverURL(kind).endsWith('/')) << kind;

    // The counts pin the two key tables, so adding or dropping a key fails here. Look-ups take the
    // key text exactly as the table holds it.
    EXPECT_EQ(QuenvoServerUtil::extraInfoKeyArray().size(), 76);
    EXPECT_EQ(QuenvoServerUtil::deviceInfoKeyArray().size(), 46);
    EXPECT_EQ(QuenvoServerUtil::getIDOfExtraInfoWithKey("ExtraInfoTime"), 6);
    EXPECT_EQ(QuenvoServerUtil::getIDOfExtraInfoWithKey("kExtraInfoComputerName"), 64);
    EXPECT_EQ(QuenvoServerUtil::getIDOfExtraInfoWithKey("ExtraInfoUSBDebuggingMode"), 76);
    // An unknown key gives an invalid QVariant rather than a number, so a caller must check
    // isValid before reading an id.
    EXPECT_FALSE(QuenvoServerUtil::getIDOfExtraInfoWithKey("NoSuchKey").isValid());
    EXPECT_EQ(QuenvoServerUtil::deviceInfoKeyArray().last(), "HYDRA_MODULE_ID");

    // Codes with an entry get their text, and codes without one, such as 1 and -24 here, get
    // "Unknown.".
    EXPECT_EQ(QuenvoServerUtil::debugInfoWithServerReply(0), "API succeeded.");
    EXPECT_EQ(QuenvoServerUtil::debugInfoWithServerReply(-23), "No price.");
    EXPECT_EQ(QuenvoServerUtil::debugInfoWithServerReply(1), "Unknown.");
    EXPECT_EQ(QuenvoServerUtil::debugInfoWithServerReply(-24), "Unknown.");
}

} // namespace
