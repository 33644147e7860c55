#pragma once
// The exam service's vocabulary of addresses and numbers: request types and their paths, the
// general endpoints, the maker's server kinds, and the key lists whose positions number the facts
// the program reports (EXTRA_ID) and the device facts.
#include <QString>
#include <QStringList>
#include <QVariant>

// Numbered request types of the exam service (0..29; 11 and 12 share one path).
enum ServerAPIType : uint {
    ServerAPITypeLogin = 0,
    ServerAPITypeCustomShow = 1,
    ServerAPITypeCustomUpdate = 2,
    ServerAPITypeExamShow = 3,
    ServerAPITypeExecute = 4,
    ServerAPITypeVersion = 5,
    ServerAPITypeRegulatory = 6,
    ServerAPITypeIPSW = 7,
    ServerAPITypeTime = 8,
    ServerAPITypeMarketName = 9,
    ServerAPITypeReady = 10,
    ServerAPITypeFeedback = 11,
    ServerAPITypeCrashLog = 12,
    ServerAPITypeCarrier = 13,
    ServerAPITypeExamUpdate = 14,
    ServerAPITypeExamLogUpload = 15,
    ServerAPITypeExamComment = 16,
    ServerAPITypeExamEnd = 17,
    ServerAPITypeIORegInfo = 18,
    ServerAPITypeBriskoStockDate = 19,
    ServerAPITypeBriskoFMIP = 20,
    ServerAPITypeBriskoRank = 21,
    ServerAPITypeColor = 22,
    ServerAPITypeESN = 23,
    ServerAPITypeCleanStatus = 24,
    ServerAPITypeScanUpdate = 25,
    ServerAPITypeStockSearchDevice = 26,
    ServerAPITypeStockImport = 27,
    ServerAPITypeStockExport = 28,
    ServerAPITypeStockSearchPO = 29,
};

// General requests: full URLs on hosts of their own.
enum ServerGeneralAPIType : uint {
    ServerGeneralAPITypeAuthorization = 0,
    ServerGeneralAPITypeLogger = 1,
};

class QuenvoServerUtil
{
public:
    // App type the request layer always passes.
    static constexpr uint kAppTypeStart = 6;
    // Bit of the flag argument that selects the test logger for general type 1.
    static constexpr uint kFlagTestLogger = 1u << 6;

    static QString serverAPIURL(uint type, uint appType, uint targetType, uint flag,
                                QString *debugInfo = nullptr);
    static QString serverGeneralAPIURL(uint generalType, uint targetType, uint flag,
                                       QString *debugInfo = nullptr);
    static QString serverURL(int kind);
    static QString serverPort(int kind);
    static QString httpsURLWithServer(const QString &host, const QString &port, const QString &url);
    static QString httpURLWithServer(const QString &host, const QString &port, const QString &url);
    static QString appTypeString(uint appType);

    // Builds the two key lists once (under a lock); the list getters call it themselves.
    static void initializeParameters();
    static QStringList extraInfoKeyArray();
    static QStringList deviceInfoKeyArray();
    // EXTRA_ID of a key (position + 1); an invalid QVariant for a key not in the list.
    static QVariant getIDOfExtraInfoWithKey(const QString &key);
    static QString debugInfoWithServerReply(int result);
};
