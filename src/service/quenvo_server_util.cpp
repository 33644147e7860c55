/*
 * Turns the exam service's numbers into addresses and texts. Request types and app types index two
 * constant tables of relative paths and debug texts. The general endpoints and server kinds are
 * built from configured bases, fixed hosts and ports. The two key lists are filled once under a
 * lock and handed out as copies. Reply codes map to readable messages.
 */
#include "service/quenvo_server_util.h"

#include <QMutex>
#include <array>

#include "service/service_config.h"

namespace {

// One request: its path relative to a server base, and the text handed back through debugInfo. An
// empty path means the type has no request of its own.
struct PathText
{
    const char *path;
    const char *text;
};

// Types 1..29 (0 and 4 depend on the app type).
constexpr std::array<PathText, 30> kTypeTable{{
    {"", ""},
    {"api/device/custom/show", "Checking custom information"},
    {"api/device/custom/update", "Updating custom information"},
    {"api/device/exam/show", "Checking exam result"},
    {"", ""},
    {"api/prepare/ipa/version", "Checking version"},
    {"api/device/regulatory", "Checking regulatory model number"},
    {"ipsw.json", "Checking IPSW version"},
    {"api/time", "Checking system time"},
    {"api/device/marketname", "Checking market name"},
    {"api/device/ready", "Checking device status ready"},
    {"api/app/crash", "Sending crash log"},
    {"api/app/crash", "Sending crash log"},
    {"api/device/carrier", "Checking carrier lock"},
    {"api/app/exam/update", "Update test result"},
    {"api/app/exam/log/upload", "Uploading exam log"},
    {"api/app/exam/comment", "Add test comment"},
    {"api/app/exam/end", "Exam End"},
    {"api/web/vqn/hardware/updateInfo", "Sending ioreg info"},
    {"api/brisko/device/date", "(Not Brisko) Checking stock date"},
    {"api/brisko/device/fmi", "(Not Brisko) Checking FMIP"},
    {"api/brisko/device/rank", "(Not Brisko) Checking rank"},
    {"api/device/color", "Checking color"},
    {"api/quelbo/device/esn", "Checking ESN"},
    {"api/quelbo/clean/status", "Checking clean status"},
    {"api/quelbo/scan/update", "Updating custom info"},
    {"api/vqn/stock/search/device", "Checking stock information"},
    {"api/vqn/stock/import", "Updating stock information"},
    {"api/vqn/stock/export", "Exporting device"},
    {"api/vqn/stock/search/po", "Checking PO number"},
}};

// Per app type, the paths for the two request types that depend on the app type (login and
// execute), plus the name appTypeString returns.
struct AppTypeRow
{
    const char *name;
    PathText login;
    PathText execute;
};

// Indexed by appType, so rows must stay in the app-type order; kAppTypeStart (6) picks the last
// row, "Start".
constexpr std::array<AppTypeRow, 7> kAppTypes{{
    {"Preparation", {"api/prepare/login", "(Preparation) Logining"},
     {"api/prepare/execute", "(Preparation) Executing device"}},
    {"Tag", {"api/tag/login", "(Tag) Logining"}, {"api/tag/execute", "(Tag) Executing device"}},
    {"Cleaner", {"api/clean/login", "(Cleaner) Logining"},
     {"api/clean/execute", "(Cleaner) Executing device"}},
    {"Scanner", {"api/quenvoscan/login", "(Scan) Logining"},
     {"api/quenvoscan/execute", "(Scan) Executing device"}},
    {"Ready", {"", "(Ready) Shouldn't be called"}, {"", "(Ready) Shouldn't be called"}},
    {"AntiFraud", {"api/prepare/login", "(AF) Logining"},
     {"api/prepare/execute", "(AF) Executing device"}},
    {"Start", {"api/app/exam/start", "(Exam) Start"},
     {"api/exam/execute", "(AF) Executing device"}},
}};

// Guards only the first filling of the two lists. The code shown here never changes them once they
// are filled, so the getters copy them out after the lock is released.
QMutex g_listLock;
QStringList g_extraInfoKeys;
QStringList g_deviceInfoKeys;

// Fills each list independently, and only while it is empty, so repeated or concurrent calls build
// each one exactly once.
void initializeParameters()
{
    QMutexLocker lock(&g_listLock);
    // The order is part of the contract: a key's position plus one is its EXTRA_ID, so inserting
    // or reordering keys renumbers every later key.
    if (g_extraInfoKeys.isEmpty()) {
        g_extraInfoKeys = {
            "ExtraInfoPhoneName", "ExtraInfoOSVersion", "ExtraInfoAppBundleID",
            "ExtraInfoAppVersion", "ExtraInfoTimeZone", "ExtraInfoTime", "ExtraInfoCarrierName",
            "ExtraInfoCarrierISO", "ExtraInfoCarrierMCC", "ExtraInfoCarrierMNC",
            "ExtraInfoCarrierAccessTechnology", "ExtraInfoCarrierVoIP", "ExtraInfoCarrierSignal",
            "ExtraInfoWWANIP", "ExtraInfoWiFiIP", "ExtraInfoGPSLatitude", "ExtraInfoGPSLongitude",
            "ExtraInfoGPSAddress", "ExtraInfoCPUScore", "ExtraInfoMemorySpeed",
            "ExtraInfoDiskWriteSpeed", "ExtraInfoDiskReadSpeed", "ExtraInfoFreeSpace",
            "ExtraInfoTotalSpace", "ExtraInfoJB", "ExtraInfoRoot", "ExtraInfoRefurbished",
            "ExtraInfoiCloud", "ExtraInfoGoogleID", "ExtraInfoTouchID",
            "ExtraInfoBatteryCycleCount", "ExtraInfoBatteryDesignedCapacity",
            "ExtraInfoBatteryRawCapacity", "ExtraInfoBatteryRawMaxCapacity",
            "ExtraInfoBatteryTemperature", "ExtraInfoBatteryVoltage", "ExtraInfoBatteryAmperage",
            "ExtraInfoBatteryModel", "ExtraInfoBatteryHealth", "ExtraInfoBaseBand",
            "ExtraInfoVendorVersion", "ExtraInfoLastBoot", "ExtraInfoBootTime",
            "ExtraInfoBatteryTechnology", "ExtraInfoWifiSignal", "ExtraInfoPasswordConfigured",
            "ExtraInfoWifiSSID", "ExtraInfoAccelerometerTemperature", "ExtraInfoGyroTemperature",
            "ExtraInfoCompassTemperature", "ExtraInfoPressureTemperature", "ExtraInfoPageSize",
            "ExtraInfoBatteryLevel", "ExtraInfoPhoneNumber", "ExtraInfoSSDModel",
            "ExtraInfoTouchIDStatus", "ExtraInfoAppleID", "ExtraInfoDevelopStatus",
            "ExtraInfoEnableiCloudBackup", "ExtraInfoManufacturingDate", "ExtraInfoOrigin",
            "ExtraInfoFindMyiPhone", "ExtraInfoActivation", "kExtraInfoComputerName",
            "ExtraInfoComputerOSVersion", "ExtraInfoComputerAppBundleID",
            "ExtraInfoComputerAppVersion", "ExtraInfoComputerExecutingTime",
            "ExtraInfoComputerModel", "ExtraInfoComputerMacAddress", "ExtraInfoComputerCPUID",
            "ExtraInfoComputerDiskSerial", "ExtraInfoComputerUUID", "ExtraInfoDeviceManager",
            "ExtraInfoSamsungLock", "ExtraInfoUSBDebuggingMode"};
    }
    if (g_deviceInfoKeys.isEmpty()) {
        g_deviceInfoKeys = {
            "SERIAL", "IMEI", "UDID", "ECID", "ICCID", "ETHERNET_ADDRESS", "WIFI_ADDRESS",
            "BLUETOOTH_ADDRESS", "PRODUCT_TYPE", "HW_MODEL", "MANUFACTURER", "CAPACITY", "COLOR",
            "REGION", "MODEL_NUMBER", "RESOLUTION", "CPU_MODEL", "CPU_ARCH", "CORE_QUANTITY",
            "CPU_CACHE_L1I", "CPU_CACHE_L1D", "CPU_CACHE_L2", "MEMORY_CAPACITY",
            "REGULATORY_MODEL_NUMBER", "BATTERY_ID", "RAW_PANEL_ID", "SSD_ID", "IMSI", "MEID",
            "MLB_ID", "WIRELESS_BOARD_ID", "BACK_CAMERA_ID", "FRONT_CAMERA_ID",
            "BACK_TELECAMERA_ID", "MESA_ID", "IR_CAMERA_ID", "IR_PROJECTOR_ID", "YONKERS",
            "HAPTICS_ID", "RAW_PANEL_SERIAL", "ALS_ID", "COVERGLASS_ID", "LUNA_ID",
            "HYDRA_ACCESSORY_ID", "HYDRA_DEVICE_ID", "HYDRA_MODULE_ID"};
    }
}

} // namespace

// Resolves a request type to its relative path and text. The targetType and flag arguments do not
// affect the result.
QString QuenvoServerUtil::serverAPIURL(uint type, uint appType, uint /*targetType*/,
                                       uint /*flag*/, QString *debugInfo)
{
    // Any out-of-range type or app type falls through to this empty entry, giving an empty path
    // and empty text.
    PathText entry{"", ""};
    // Types 0 and 4 have blank rows in kTypeTable, so they must be resolved through kAppTypes
    // instead. Example: type 0 with appType 2 gives "api/clean/login" and "(Cleaner) Logining".
    if (type == ServerAPITypeLogin || type == ServerAPITypeExecute) {
        if (appType < kAppTypes.size())
            entry = type == ServerAPITypeLogin ? kAppTypes[appType].login
                                               : kAppTypes[appType].execute;
    } else if (type < kTypeTable.size()) {
        // Example: type 7 gives "ipsw.json" with "Checking IPSW version". Types 11 and 12 give the
        // same path.
        entry = kTypeTable[type];
    }
    // When debugInfo is given, it is always overwritten, with an empty string for an unknown type.
    if (debugInfo)
        *debugInfo = QString::fromLatin1(entry.text);
    return QString::fromLatin1(entry.path);
}

// Builds full URLs rather than relative paths. The flag matters only for the logger, and
// targetType is ignored.
QString QuenvoServerUtil::serverGeneralAPIURL(uint generalType, uint /*targetType*/, uint flag,
                                              QString *debugInfo)
{
    QString url;
    QString text;
    if (generalType == ServerGeneralAPITypeLogger) {
        // kFlagTestLogger is bit 6 (value 64). With that bit set, the fixed test base is used;
        // otherwise the configured logger base. Both bases are expected to end in a slash, since
        // the path is appended directly.
        url = ((flag & kFlagTestLogger) ? QString::fromLatin1(ServiceConfig::kTestLoggerBase)
                                        : ServiceConfig::loggerBase())
            + QStringLiteral("api/upload_log");
        text = QStringLiteral("Logger.");
    } else if (generalType == ServerGeneralAPITypeAuthorization) {
        url = QString::fromLatin1(ServiceConfig::kAuthorizationBase)
            + QStringLiteral("api/record/new");
        text = QStringLiteral("Get authorization.");
    }
    if (debugInfo)
        *debugInfo = text;
    return url;
}

// Only kinds 9, 16 and 22 (8443) and 18, 19 (8080) carry an explicit port. Every other kind gets
// an empty string, which the URL builders treat as no port.
QString QuenvoServerUtil::serverPort(int kind)
{
    switch (kind) {
    case 9:
    case 16:
    case 22:
        return QStringLiteral("8443");
    case 18:
    case 19:
        return QStringLiteral("8080");
    default:
        return QString();
    }
}

QString QuenvoServerUtil::httpsURLWithServer(const QString &host, const QString &port,
                                             const QString &url)
{
    return port.isEmpty() ? QStringLiteral("https://%1/%2").arg(host, url)
                          : QStringLiteral("https://%1:%2/%3").arg(host, port, url);
}

QString QuenvoServerUtil::httpURLWithServer(const QString &host, const QString &port,
                                            const QString &url)
{
    return port.isEmpty() ? QStringLiteral("http://%1/%2").arg(host, url)
                          : QStringLiteral("http://%1:%2/%3").arg(host, port, url);
}

// Maps a server kind to a base URL that always ends in a slash, so request paths can be appended
// directly.
QString QuenvoServerUtil::serverURL(int kind)
{
    // Computed for every kind but read only by the host-built cases. For kinds 5 and 6 it is
    // empty, so their URLs have no port, while 18 and 19 reach the same hosts on 8080.
    const QString port = serverPort(kind);
    switch (kind) {
    case 1: return QStringLiteral("https://demo-portal.tessiv-exam.example/");
    case 2: return QStringLiteral("https://test-portal.tessiv-exam.example/");
    case 3: return QStringLiteral("https://portal.brisko-partner.example/");
    case 4: return QStringLiteral("https://www.tessiv-exam.example/");
    case 5: return httpURLWithServer(QStringLiteral("10.20.0.11"), port, QString());
    case 6: return httpURLWithServer(QStringLiteral("10.20.0.12"), port, QString());
    // Kinds 7 and 20 come from the configured bases rather than fixed strings.
    case 7: return QString::fromLatin1(ServiceConfig::kPortalBase);
    case 8: return QStringLiteral("https://portal.vqn-customer.example/");
    case 9: return httpsURLWithServer(QStringLiteral("portal-r2.tessiv-exam.example"), port, {});
    case 10: return QStringLiteral("https://portal-r3.tessiv-exam.example/");
    case 11: return QStringLiteral("https://www.partner-firm.example/");
    case 12: return QStringLiteral("https://portal-r4.tessiv-exam.example/");
    case 13: return QStringLiteral("https://api.tessiv-exam.example/");
    case 14: return QStringLiteral("https://demo-api.tessiv-exam.example/");
    case 15: return QStringLiteral("https://test-api.tessiv-exam.example/");
    case 16: return httpsURLWithServer(QStringLiteral("brisko-api.tessiv-exam.example"), port, {});
    case 17: return QStringLiteral("https://corp-api.tessiv-exam.example/");
    case 18: return httpURLWithServer(QStringLiteral("10.20.0.11"), port, QString());
    case 19: return httpURLWithServer(QStringLiteral("10.20.0.12"), port, QString());
    case 20: return QString::fromLatin1(ServiceConfig::kApiBase);
    case 21: return QStringLiteral("https://api.vqn-customer.example/");
    case 22: return httpsURLWithServer(QStringLiteral("api-r2.tessiv-exam.example"), port, {});
    case 23: return QStringLiteral("https://api-r3.tessiv-exam.example/");
    case 24: return QStringLiteral("https://api-r4.tessiv-exam.example/");
    // Kind 0, negative kinds, kinds above 24 and any other unlisted value all fall back to this
    // portal.
    default: return QStringLiteral("https://portal.tessiv-exam.example/");
    }
}

// An appType outside the table yields "Tag" rather than an empty name.
QString QuenvoServerUtil::appTypeString(uint appType)
{
    return QString::fromLatin1(appType < kAppTypes.size() ? kAppTypes[appType].name : "Tag");
}

void QuenvoServerUtil::initializeParameters()
{
    ::initializeParameters();
}

// Each call makes sure the list is built first, so callers need not call initializeParameters
// themselves.
QStringList QuenvoServerUtil::extraInfoKeyArray()
{
    initializeParameters();
    return g_extraInfoKeys;
}

QStringList QuenvoServerUtil::deviceInfoKeyArray()
{
    initializeParameters();
    return g_deviceInfoKeys;
}

// Searches a fresh copy of the list on each call. The comparison is exact and case-sensitive.
QVariant QuenvoServerUtil::getIDOfExtraInfoWithKey(const QString &key)
{
    const qsizetype index = extraInfoKeyArray().indexOf(key);
    // IDs start at 1. Example: "ExtraInfoPhoneName" is at position 0 and gets 1, while
    // "ExtraInfoOSVersion" gets 2. An unknown key gives an invalid QVariant, never 0.
    return index < 0 ? QVariant() : QVariant(static_cast<int>(index + 1));
}

// Reply codes run from 0 downward: 0 is success and each negative code is the index of its text
// when negated.
QString QuenvoServerUtil::debugInfoWithServerReply(int result)
{
    static const char *const texts[] = {
        "API succeeded.",
        "There is an error in the parameters.",
        "Login failed.",
        "Not permitted.",
        "Error.",
        "Invalid IP.",
        "The rule of the exam hasn't been set up yet.",
        "The exam isn't existed.",
        "The format of the test result isn't acceptable.",
        "The user isn't existed.",
        "Invalid User.",
        "The company isn't existed.",
        "The operator is duplicated.",
        "The operator isn't existed.",
        "The manager is duplicated.",
        "The manager isn't existed.",
        "The model is unsupported.",
        "The exam isn't completed.",
        "It can't be priced.",
        "The exam hasn been executed too many times.",
        "The entrance is expired.",
        "No point.",
        "The key of the API isn't existed.",
        "No price.",
    };
    // Only 0..-23 have texts (24 entries). Any positive code, or one below -23, is reported as
    // unknown rather than indexing past the array.
    if (result > 0 || result < -23)
        return QStringLiteral("Unknown.");
    // Example: result -2 reads texts[2], "Login failed."; result -23 reads the last entry, "No
    // price."
    return QString::fromLatin1(texts[-result]);
}
