/*
 * Reads temperatures and fan speeds from the system management controller and temperature sensors
 * from the HID event system. SMC keys are decoded by data type. Fans are read as one pass:
 * updateFanInfo opens the module connection, reads the fan count, then calls readFanRecord for
 * each fan on that same connection, and closes it. Each fan's record goes into the application
 * state's fan dictionary, and its name into a process-wide list guarded by a mutex. A separate
 * atomic flag lets only the first successful count read publish the count.
 */
#include "probes/smc_temperatures.h"

#include "probes/smc_interface.h"
#include "probes/smc_key_descriptions.h"

#include "app/app_delegate.h"
#include "app/notification_center.h"
#include "platform/hid_sensors.h"
#include "platform/io_return.h"
#include "service/quenvo_log_sender.h"

#include <QDateTime>
#include <QMutex>

#include <atomic>
#include <cmath>

namespace {
// Fan indexes at or above this are never read: a count of 12 reads only fans 0 to 9.
constexpr int kMaxFans = 10; // fan keys hold one decimal digit

// Set by the first successful "FNum" read through exchange, and cleared only by
// resetFanCountPublished.
std::atomic<bool> g_fanCountPublished{false};
QMutex g_fanNamesLock;
// Indexed by fan number and padded with empty names; read and written only under g_fanNamesLock.
QStringList g_fanNames;

// Reads one key on the module connection; the bytes and type when the read succeeded and the
// controller has the key.
struct KeyRead
{
    bool ok = false; // the read succeeded (the key may still be missing: size 0)
    QString type;
    QByteArray bytes;
};

KeyRead readKey(const QString &key)
{
    SmcKeyValue value;
    KeyRead read;
    // On any other return, type and bytes stay empty, so callers test ok before the bytes.
    read.ok = readSmcKey(key, value) == platform::kIoReturnSuccess;
    if (read.ok) {
        read.type = value.typeText();
        read.bytes = value.data();
    }
    return read;
}

// A "flt " value rounded to a whole number; nothing when it is not a finite number.
std::optional<double> roundedFlt(const QByteArray &bytes)
{
    // std::round rounds halves away from zero: 45.5 becomes 46 and -0.5 becomes -1. NaN and
    // infinities give nothing.
    const auto value = smcFlt(bytes);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return std::round(double(*value));
}
} // namespace

// ---- Temperatures ----

std::optional<double> smcTemperatureFromBytes(const QString &dataType, const QByteArray &bytes)
{
    // A key the controller lacks reads with size 0, so it gives nothing here whatever its type.
    if (bytes.isEmpty())
        return std::nullopt;
    if (dataType == QLatin1String("sp78"))
        return smcSp78(bytes);
    if (dataType == QLatin1String("flt "))
        return roundedFlt(bytes);
    return std::nullopt;
}

std::optional<double> readSmcTemperature(const QString &key)
{
    // The connection is neither opened nor closed here, so a batch of reads can share one opening.
    const KeyRead read = readKey(key);
    if (!read.ok)
        return std::nullopt;
    return smcTemperatureFromBytes(read.type, read.bytes);
}

std::optional<double> readSmcTemperatureForKey(const QString &key)
{
    // Opens and closes around a single read; loops use readSmcTemperature inside one opening
    // instead.
    openSmcConnection();
    const auto value = readSmcTemperature(key);
    closeSmcConnection();
    return value;
}

std::optional<double> readCpuProximityTemperature() { return readSmcTemperatureForKey(QStringLiteral("TC0P")); }
std::optional<double> readGpuTemperature() { return readSmcTemperatureForKey(QStringLiteral("TG0T")); }
std::optional<double> readBatteryTemperature() { return readSmcTemperatureForKey(QStringLiteral("TB0T")); }

QVariantMap readAllSmcTemperatures()
{
    const SmcKeyDescriptions descriptions;
    QVariantMap temperatures;
    openSmcConnection();
    for (const QString &key : descriptions.smcTempKeys) {
        const auto value = readSmcTemperature(key);
        // Zero and negative readings are left out. Two keys with the same readable name keep the
        // later value.
        if (value && *value > 0)
            temperatures.insert(descriptions.smcKeyHumanReadableNames.value(key, key), *value);
    }
    closeSmcConnection();
    return temperatures;
}

QVariantMap AppleSiliconTemperatureDictionary()
{
    constexpr int kUsagePageVendor = 0xFF00;
    constexpr int kUsageTemperature = 5;
    QVariantMap temperatures;
    const platform::HidEventSystem &hid = platform::hidEventSystem();
    const auto services = hid.services(kUsagePageVendor, kUsageTemperature);
    // No service list gives an empty map. A sensor that lacks a product name or a temperature
    // event is skipped.
    if (!services)
        return temperatures;
    for (platform::HidServiceId service : *services) {
        const QVariant product = hid.serviceProperty(service, QStringLiteral("Product"));
        const auto celsius = hid.temperatureEvent(service);
        if (product.isValid() && celsius)
            temperatures.insert(product.toString(), *celsius);
    }
    return temperatures;
}

// ---- Fans ----

std::optional<double> smcFanSpeedFromBytes(const QString &dataType, const QByteArray &bytes)
{
    // Empty bytes are not checked here; readSmcFanSpeed rejects them before calling.
    if (dataType == QLatin1String("fpe2"))
        return smcFpe2(bytes);
    if (dataType == QLatin1String("flt "))
        return roundedFlt(bytes);
    return std::nullopt;
}

float readSmcFanSpeed(const QString &key)
{
    const KeyRead read = readKey(key);
    // A missing key (size 0) counts as a failed read. The -1 result is what readFanRecord tests
    // for.
    if (!read.ok || read.bytes.isEmpty()) {
        QuenvoLogSender::sharedInstance().addLog(
            QStringLiteral("SMCGetFanRPM Failed: %1").arg(key), QDateTime::currentDateTime(), 4);
        return -1;
    }
    const auto rpm = smcFanSpeedFromBytes(read.type, read.bytes);
    // A readable key of an unhandled type is logged with its type, so that new encodings show up
    // in the log.
    if (!rpm) {
        QuenvoLogSender::sharedInstance().addLog(
            QStringLiteral("SMCGetFanRPM New DataType: %1").arg(read.type),
            QDateTime::currentDateTime(), 4);
        return -1;
    }
    return float(*rpm);
}

float FanRecord::percentage() const
{
    // The negated test also catches NaN bounds. Example: minimum 1200, maximum 6000, current 3600
    // gives 2400 / 4800 * 100 = 50. A current of 1000 gives 0, and 7000 gives about 120.8, clamped
    // to 100.
    if (!(maximum > minimum))
        return 0;
    const float value = std::max(0.0f, current - minimum) / (maximum - minimum) * 100.0f;
    return std::clamp(value, 0.0f, 100.0f);
}

QVariantMap FanRecord::toMap() const
{
    return {{QStringLiteral("minimum speed"), minimum},
            {QStringLiteral("maximum speed"), maximum},
            {QStringLiteral("current speed"), current},
            {QStringLiteral("speed percentage"), percentage()}};
}

QString fanNameFromIdKey(int fan, bool readOk, const QByteArray &idBytes)
{
    if (!readOk)
        return QStringLiteral("error");
    if (idBytes.isEmpty())
        return QStringLiteral("Fan #%1").arg(fan);
    // The first four data bytes are skipped and the text ends at the first NUL. With four or fewer
    // bytes the name is empty.
    QByteArray text = idBytes.mid(4);
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);
    return QString::fromUtf8(text);
}

void readFanRecord(int fan)
{
    if (fan < 0 || fan >= kMaxFans)
        return;
    // Every fan whose ID read fails is named "error", so in the dictionary a later such fan
    // replaces an earlier one.
    const KeyRead id = readKey(QStringLiteral("F%1ID").arg(fan));
    const QString name = fanNameFromIdKey(fan, id.ok, id.bytes);
    FanRecord record;
    record.current = readSmcFanSpeed(QStringLiteral("F%1Ac").arg(fan));
    record.minimum = readSmcFanSpeed(QStringLiteral("F%1Mn").arg(fan));
    record.maximum = readSmcFanSpeed(QStringLiteral("F%1Mx").arg(fan));
    // A fan with any -1 speed changes neither the fan dictionary nor its slot in g_fanNames.
    if (record.current < 0 || record.minimum < 0 || record.maximum < 0)
        return;
    // The records are written and read by the fan screen's thread only.
    if (AppDelegate *delegate = AppDelegate::shared()) {
        // The whole dictionary is copied, changed and stored back, so a fan with an existing name
        // is overwritten.
        QVariantMap fans = delegate->FanDict();
        fans.insert(name, record.toMap());
        delegate->setFanDict(fans);
    }
    {
        QMutexLocker lock(&g_fanNamesLock);
        // Example: reading fan 2 into an empty list first adds two empty names, then writes index
        // 2.
        while (g_fanNames.size() <= fan)
            g_fanNames.append(QString());
        g_fanNames[fan] = name;
    }
}

void updateFanInfo()
{
    openSmcConnection();
    const KeyRead count = readKey(QStringLiteral("FNum"));
    if (count.ok) {
        // The count is the last data byte as an unsigned value (0 to 255); empty data means no
        // fans.
        const int fans = count.bytes.isEmpty() ? 0 : quint8(count.bytes.back());
        // exchange returns the previous value, so only one caller publishes, even across threads.
        // A failed count read leaves the flag unset.
        if (!g_fanCountPublished.exchange(true)) {
            if (AppDelegate *delegate = AppDelegate::shared())
                delegate->setFanCount(fans);
            NotificationCenter::defaultCenter().post(QStringLiteral("FanCountReady"));
        }
        for (int fan = 0; fan < std::min(fans, kMaxFans); ++fan)
            readFanRecord(fan);
    }
    // Reached on both paths, so the connection opened above is always closed.
    closeSmcConnection();
}

void resetFanCountPublished()
{
    // The flag is atomic and needs no lock; only the name list is guarded.
    g_fanCountPublished.store(false);
    QMutexLocker lock(&g_fanNamesLock);
    g_fanNames.clear();
}

QStringList fanNamesInIndexOrder()
{
    QMutexLocker lock(&g_fanNamesLock);
    // Returns a copy taken under the lock, so callers never see a list that is half updated.
    return g_fanNames;
}
