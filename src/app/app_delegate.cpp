/*
 * Implements the shared delegate. One process-wide pointer is registered with setShared, and the
 * destructor clears it only while it still points here. A mutex-guarded list keeps the 50 most
 * recent timestamped messages. The volume and registry probes log through the log queue and fill
 * properties. The shutdown step ends child processes before request threads. The log-queue
 * callbacks read the serial and model from the device-information object. resetStateForTesting
 * copies every generated property from a freshly built delegate.
 */
#include "app/app_delegate.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTime>
#include <atomic>
#include <cmath>

#include "app/custom_util.h"
#include "app/process_runner.h"
#include "app/timer_seam.h"
#include "exams/power/cpu_load.h"
#include "exams/power/fan_speed_script.h"
#include "platform/host.h"
#include "platform/registry.h"
#include "platform/volumes.h"
#include "service/custom_api.h"
#include "service/quenvo_server_util.h"
#include "service/requests_under_way.h"

namespace {
// Atomic so shared() can be read from any thread; the destructor swaps it out with
// compare-exchange rather than a plain store.
std::atomic<AppDelegate *> g_shared{nullptr};
// How long the end waits for the runs it ended to take their process groups down.
constexpr int kRunsEndWaitMs = 1000;

// Forwards to the log queue with its level; this file uses 1 for facts and 3 for JSON errors.
void log(const QString &text, uint level)
{
    QuenvoLogSender::sharedInstance().addLog(text, level);
}

// Recursive: maps go through transformAllUnsupportedDataForJSON, which calls back here per value,
// so nesting of any depth is converted. A QStringList comes back as a QVariantList; any other
// type, such as a NaN double, is returned unchanged.
QVariant cleanValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        return QString::fromLatin1(value.toByteArray().toBase64());
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODateWithMs);
    case QMetaType::QVariantMap: {
        QVariantMap map = value.toMap();
        return AppDelegate::transformAllUnsupportedDataForJSON(map);
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QVariantList list = value.toList();
        for (QVariant &element : list)
            element = cleanValue(element);
        return list;
    }
    default:
        return value;
    }
}

// Whether a value can be written as JSON as it is.
bool isJsonReady(const QVariant &value)
{
    // Unlisted types are false, so a QDateTime fails until cleaned; a double passes only when
    // finite, so NaN fails even after cleaning.
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Nullptr:
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        return std::isfinite(value.toDouble());
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        return std::all_of(map.cbegin(), map.cend(), isJsonReady);
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QVariantList list = value.toList();
        return std::all_of(list.cbegin(), list.cend(), isJsonReady);
    }
    default:
        return false;
    }
}

// Example: {a: 1, b: "x"} gives "{a = 1; b = x}"; values with no string form, such as nested maps,
// print as empty text.
QString describe(const QVariantMap &map)
{
    QStringList parts;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        parts.append(QStringLiteral("%1 = %2").arg(it.key(), it.value().toString()));
    return QStringLiteral("{") + parts.join(QStringLiteral("; ")) + QStringLiteral("}");
}

// A null object gives empty text, so callers treat a missing device object like a missing
// property.
QString deviceText(QObject *info, const char *property)
{
    return info ? info->property(property).toString() : QString();
}

} // namespace

AppDelegate::AppDelegate(QObject *parent) : QObject(parent)
{
    // resetStateForTesting restores this value, because it copies from a newly constructed
    // delegate.
    m_OfficialWebSiteURL = QStringLiteral("https://www.tessiv-exam.example/");
}

AppDelegate::~AppDelegate()
{
    // Clears the shared pointer only if it still points here, so destroying another delegate (like
    // the temporary in resetStateForTesting) leaves the registered one in place.
    AppDelegate *self = this;
    g_shared.compare_exchange_strong(self, nullptr);
    if (QuenvoLogSender::sharedInstance().delegate() == this)
        QuenvoLogSender::sharedInstance().setDelegate(nullptr);
}

AppDelegate *AppDelegate::shared()
{
    return g_shared.load();
}

void AppDelegate::setShared(AppDelegate *delegate)
{
    g_shared.store(delegate);
}

void AppDelegate::addCustomMessage(const QString &text)
{
    // Empty text adds no line at all.
    if (text.isEmpty())
        return;
    // Uses the time seam, so under virtual time the stamps follow the simulated clock.
    const QString line = QStringLiteral("%1\t%2").arg(TimeSeam::now().toString(
                                                          QStringLiteral("HH:mm:ss.zzz")),
                                                      text);
    QMutexLocker lock(&m_customMessagesLock);
    m_customMessages.append(line);
    // Drops from the front: the 51st append removes the oldest line, keeping exactly 50.
    while (m_customMessages.size() > kMaxCustomMessages)
        m_customMessages.removeFirst();
}

QStringList AppDelegate::customMessages() const
{
    QMutexLocker lock(&m_customMessagesLock);
    // Returns a copy made under the lock, so callers iterate without holding it.
    return m_customMessages;
}

QString AppDelegate::runCommand(const QString &command)
{
    // Only the output is kept; exit status and errors are dropped.
    return CustomUtil::runShellCommand(command, CustomUtil::kToolTimeLimit).output;
}

QString AppDelegate::volumePathForBundlePath(const QString &bundlePath)
{
    // Example: "/Volumes/Stick/Tessiv.app" splits to three parts and gives "/Volumes/Stick";
    // "/Applications/Tessiv.app" or "/Volumes" alone gives "/".
    const QStringList parts = bundlePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() >= 2 && parts.first() == QLatin1String("Volumes"))
        return QStringLiteral("/Volumes/") + parts.at(1);
    return QStringLiteral("/");
}

void AppDelegate::VolumeInfo(const QString &volumePath)
{
    const std::optional<QVariantMap> description = platform::volumes().diskDescription(volumePath);
    if (!description) {
        // No disk object for the path: isInUSB keeps its value.
        log(QStringLiteral("DADiskCopyDescription: no description for %1").arg(volumePath), 1);
        return;
    }
    log(QStringLiteral("DADiskCopyDescription: %1").arg(describe(*description)), 1);
    // A missing protocol key gives empty text, so isInUSB becomes false and the log reads "in
    // device".
    const QString protocol = description->value(QStringLiteral("DADeviceProtocol")).toString();
    if (protocol == QLatin1String("USB")) {
        setIsInUSB(true);
        log(QStringLiteral("Tessiv is in USB device"), 1);
    } else {
        setIsInUSB(false);
        log(QStringLiteral("Tessiv is in %1 device").arg(protocol), 1);
    }
}

QVariantMap &AppDelegate::transformAllUnsupportedDataForJSON(QVariantMap &dictionary)
{
    // Changes the caller's map in place and returns the same map.
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it)
        it.value() = cleanValue(it.value());
    return dictionary;
}

void AppDelegate::readAllIOreg()
{
    platform::Registry &registry = platform::registry();
    QVariantList dump;
    // takeFirst plus prepending children makes a depth-first walk in registry order; kNoEntry
    // entries are skipped.
    QList<platform::EntryId> stack{registry.rootEntry()};
    while (!stack.isEmpty()) {
        const platform::EntryId entry = stack.takeFirst();
        if (entry == platform::kNoEntry)
            continue;
        // Depth first, children in registry order.
        const QList<platform::EntryId> children = registry.children(entry);
        stack = children + stack;

        const QString path = registry.path(entry, platform::Plane::Service);
        const QString name = registry.name(entry);
        std::optional<QVariantMap> properties = registry.properties(entry);
        // An entry without properties adds nothing, but its children are already queued and still
        // visited.
        if (!properties)
            continue;
        const auto errorBlock = [&](const QVariantMap &props) {
            return QStringLiteral("\nJSON ERROR\n------------------------------------------------\n"
                                  "ioreg devName: %1\nioreg pathname: %2\nioreg property: %3\n"
                                  "------------------------------------------------\n")
                .arg(name, path, describe(props));
        };
        QVariantMap props = *properties;
        // Converts only when needed; the second check catches what conversion cannot repair
        // (non-finite numbers, other types), logs it at level 3 and skips the entry.
        if (!isJsonReady(props)) {
            transformAllUnsupportedDataForJSON(props);
            if (!isJsonReady(props)) {
                log(errorBlock(props), 3);
                continue;
            }
        }
        // A second guard: a null document is also logged and skipped.
        const QJsonDocument document = QJsonDocument::fromVariant(props);
        if (document.isNull()) {
            log(QStringLiteral("JSON ERROR: the properties cannot be written as JSON"), 3);
            log(errorBlock(props), 3);
            continue;
        }
        // Each element is a one-key map, so entries sharing a name stay separate.
        dump.append(QVariantMap{
            {name, QString::fromUtf8(document.toJson(QJsonDocument::Compact))}});
    }
    // Replaces the whole list, even with an empty one.
    setIORegDictArray(dump);
}

void AppDelegate::applicationWillTerminate()
{
    // Every tool and script still running ends with its process group, and none starts any more.
    ProcessRunner::endAll();
    CpuLoad::shared().killAll();
    // Fans forced by the fan test go back to the system, under a short limit of its own.
    FanSpeedScript::shared().restoreAtQuit();
    ProcessRunner::waitUntilAllEnded(kRunsEndWaitMs);
    // Requests still waited for on threads of their own answer nothing: their threads are gone
    // before the application's objects and Qt's network state.
    RequestsUnderWay::endRequestThreads(kRunsEndWaitMs);
}

QObject *AppDelegate::deviceInfo() const
{
    // The lock guards the QPointer itself; the returned raw pointer is no longer guarded once
    // returned.
    QMutexLocker lock(&m_propertyLock);
    return m_deviceInfo.data();
}

void AppDelegate::setDeviceInfo(QObject *deviceInfo)
{
    QMutexLocker lock(&m_propertyLock);
    m_deviceInfo = deviceInfo;
}

QObject *AppDelegate::diskInfo() const
{
    QMutexLocker lock(&m_propertyLock);
    return m_diskInfo.data();
}

void AppDelegate::setDiskInfo(QObject *diskInfo)
{
    QMutexLocker lock(&m_propertyLock);
    m_diskInfo = diskInfo;
}

bool AppDelegate::yqLogSenderShouldStartSending(QuenvoLogSender *)
{
    // Sending starts only when both serial and model are non-empty; with no device object both are
    // empty and it stays off.
    QObject *info = deviceInfo();
    return !deviceText(info, "sysSerialNumber").isEmpty()
        && !deviceText(info, "sysModelName").isEmpty();
}

QVariantMap AppDelegate::yqLogSenderGetParameterForAPI(QuenvoLogSender *)
{
    QObject *info = deviceInfo();
    // The serial number fills both the IMEI and the SERIAL field.
    const QString serial = deviceText(info, "sysSerialNumber");
    return QVariantMap{
        {QStringLiteral("TYPE"), QStringLiteral("QMV")},
        {QStringLiteral("OS"), QStringLiteral("OSX")},
        {QStringLiteral("IMEI"), serial},
        {QStringLiteral("SERIAL"), serial},
        {QStringLiteral("MODEL"), deviceText(info, "sysModelName")},
        {QStringLiteral("BUNDLE_ID"), platform::host().bundleIdentifier()},
    };
}

void AppDelegate::yqLogSenderCallAPIWithParam(QuenvoLogSender *sender, const QVariantMap &param,
                                              const char *method)
{
    // Always posted as the logger type, with an empty extra map.
    CustomAPI::postToServerWithGeneralType(ServerGeneralAPITypeLogger, param, method, sender,
                                           QVariantMap());
}

void AppDelegate::resetStateForTesting()
{
    // The temporary is never registered as shared or as the log delegate, so its destructor leaves
    // both alone.
    AppDelegate fresh;
    {
        // This lock is released before m_propertyLock is taken, so the two are never held together
        // here.
        QMutexLocker lock(&m_customMessagesLock);
        m_customMessages.clear();
    }
    QMutexLocker lock(&m_propertyLock);
    m_deviceInfo = nullptr;
    m_diskInfo = nullptr;
// Copies each listed member from the fresh delegate under m_propertyLock; a property left out of
// this list keeps its current value across the reset.
#define TESSIV_RESET(name) m_##name = fresh.m_##name;
    TESSIV_RESET(allKeys) TESSIV_RESET(checkKeys) TESSIV_RESET(USBdeviceArray)
    TESSIV_RESET(ThunderboltdeviceArray) TESSIV_RESET(BluetoothDict) TESSIV_RESET(HdmiDict)
    TESSIV_RESET(ExamToken) TESSIV_RESET(bluetoothDeviceList) TESSIV_RESET(TabNumber)
    TESSIV_RESET(TestCount) TESSIV_RESET(testDiskInfoArray) TESSIV_RESET(OfficialWebSiteURL)
    TESSIV_RESET(LastestVersion) TESSIV_RESET(FanDict) TESSIV_RESET(IORegDictArray)
    TESSIV_RESET(ExamConfigDict) TESSIV_RESET(TemperatureKeys) TESSIV_RESET(VoltageKeys)
    TESSIV_RESET(CurrentKeys) TESSIV_RESET(TestTonesKey) TESSIV_RESET(TestImagesKey)
    TESSIV_RESET(testTonesParentDirectory) TESSIV_RESET(testImageParentDirectory)
    TESSIV_RESET(KeyboardType) TESSIV_RESET(KeyboardProductID) TESSIV_RESET(FanCount)
    TESSIV_RESET(SelectedRow) TESSIV_RESET(LockPanel) TESSIV_RESET(DiskSMART)
    TESSIV_RESET(MacBookInfoDict) TESSIV_RESET(DisplayInfoDict) TESSIV_RESET(tabCount)
    TESSIV_RESET(RecoveryPrice) TESSIV_RESET(ExteriorResult) TESSIV_RESET(ExamResult)
    TESSIV_RESET(orderID) TESSIV_RESET(userID) TESSIV_RESET(EvaluatedPrice)
    TESSIV_RESET(PhoneNum) TESSIV_RESET(TestOrderArray) TESSIV_RESET(TestDictionary)
    TESSIV_RESET(TavloAccessToken) TESSIV_RESET(TavloRefreshToken)
    TESSIV_RESET(TavloCosmeticArray) TESSIV_RESET(isInUSB) TESSIV_RESET(initialed)
#undef TESSIV_RESET
}
