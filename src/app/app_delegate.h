#pragma once
// The application delegate and the one holder of an exam's state for the one run: configuration,
// run order, side-list keys and marks, results, token, machine facts and hardware lists. Nothing
// of it is written to disk. Reached from everywhere as AppDelegate::shared().
#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "service/quenvo_log_sender.h"

// A property with a getter `name()` and a setter `setName()`. The "atomic" kind makes one read or
// replacement indivisible (background probes read them); neither guards a collection's contents.
#define TESSIV_PLAIN_PROPERTY(Type, name, Setter)                                                 \
public:                                                                                           \
    Type name() const { return m_##name; }                                                        \
    void Setter(const Type &value) { m_##name = value; }                                          \
                                                                                                  \
private:                                                                                          \
    Type m_##name{};

#define TESSIV_ATOMIC_PROPERTY(Type, name, Setter)                                                \
public:                                                                                           \
    Type name() const                                                                             \
    {                                                                                             \
        QMutexLocker lock(&m_propertyLock);                                                       \
        return m_##name;                                                                          \
    }                                                                                             \
    void Setter(const Type &value)                                                                \
    {                                                                                             \
        QMutexLocker lock(&m_propertyLock);                                                       \
        m_##name = value;                                                                         \
    }                                                                                             \
                                                                                                  \
private:                                                                                          \
    Type m_##name{};

class AppDelegate : public QObject, public YQLogSenderDelegate
{
    Q_OBJECT
public:
    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    // The shared instance: null until the launch sequence records it with setShared.
    static AppDelegate *shared();
    static void setShared(AppDelegate *delegate);

    // Recent messages: the last 50 log lines as "HH:mm:ss.SSS\t<text>", oldest first.
    static constexpr int kMaxCustomMessages = 50;
    void addCustomMessage(const QString &text);
    QStringList customMessages() const;

    // Runs a fixed command line through /bin/sh and returns its standard output (UTF-8); empty
    // when the command gives no answer within the common tool time limit.
    QString runCommand(const QString &command);

    // Sets isInUSB from the disk description of the volume mounted at `volumePath`.
    void VolumeInfo(const QString &volumePath);
    // The mount point of the volume the bundle runs from: the folder under "/Volumes" on the
    // bundle's path, else "/".
    static QString volumePathForBundlePath(const QString &bundlePath);

    // Fills IORegDictArray with {entry name: JSON text of its properties} for every entry of
    // the service plane.
    void readAllIOreg();
    // Makes a property dictionary JSON-ready in place: data becomes Base64 text, dates ISO 8601
    // text, in nested arrays and dictionaries too; every other element stays. Returns it.
    static QVariantMap &transformAllUnsupportedDataForJSON(QVariantMap &dictionary);

    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }
    // Ends the CPU-load processes the power and thermal tests started and gives fans the fan test
    // forced back to automatic control.
    void applicationWillTerminate();

    // The log queue's delegate (the body is sent from the queue's own thread; the request layer
    // encodes it there and starts the request on the main thread).
    bool yqLogSenderShouldStartSending(QuenvoLogSender *sender) override;
    QVariantMap yqLogSenderGetParameterForAPI(QuenvoLogSender *sender) override;
    void yqLogSenderCallAPIWithParam(QuenvoLogSender *sender, const QVariantMap &param,
                                     const char *method) override;

    // The device-information object: a QObject with the properties "sysSerialNumber",
    // "sysModelName" and "ModelNameFromWeb" (strings).
    QObject *deviceInfo() const;
    void setDeviceInfo(QObject *deviceInfo);
    QObject *diskInfo() const;
    void setDiskInfo(QObject *diskInfo);

    // Tests: a fresh state as after construction.
    void resetStateForTesting();

private:
    mutable QMutex m_propertyLock;
    mutable QMutex m_customMessagesLock;
    QStringList m_customMessages;
    QPointer<QObject> m_deviceInfo;
    QPointer<QObject> m_diskInfo;

    TESSIV_ATOMIC_PROPERTY(QStringList, allKeys, setAllKeys)
    TESSIV_ATOMIC_PROPERTY(QList<int>, checkKeys, setCheckKeys)
    TESSIV_ATOMIC_PROPERTY(QVariantList, USBdeviceArray, setUSBdeviceArray)
    TESSIV_ATOMIC_PROPERTY(QVariantList, ThunderboltdeviceArray, setThunderboltdeviceArray)
    TESSIV_ATOMIC_PROPERTY(std::optional<QVariantMap>, BluetoothDict, setBluetoothDict)
    TESSIV_ATOMIC_PROPERTY(std::optional<QVariantMap>, HdmiDict, setHdmiDict)
    TESSIV_ATOMIC_PROPERTY(QString, ExamToken, setExamToken)
    TESSIV_ATOMIC_PROPERTY(std::optional<QVariantList>, bluetoothDeviceList, setBluetoothDeviceList)
    TESSIV_ATOMIC_PROPERTY(std::optional<int>, TabNumber, setTabNumber)
    TESSIV_ATOMIC_PROPERTY(std::optional<int>, TestCount, setTestCount)
    TESSIV_ATOMIC_PROPERTY(QVariantList, testDiskInfoArray, setTestDiskInfoArray)

    TESSIV_PLAIN_PROPERTY(QString, OfficialWebSiteURL, setOfficialWebSiteURL)
    TESSIV_PLAIN_PROPERTY(QString, LastestVersion, setLastestVersion)
    TESSIV_PLAIN_PROPERTY(QVariantMap, FanDict, setFanDict)
    TESSIV_PLAIN_PROPERTY(QVariantList, IORegDictArray, setIORegDictArray)
    TESSIV_PLAIN_PROPERTY(QVariantMap, ExamConfigDict, setExamConfigDict)
    TESSIV_PLAIN_PROPERTY(QVariantList, TemperatureKeys, setTemperatureKeys)
    TESSIV_PLAIN_PROPERTY(QVariantList, VoltageKeys, setVoltageKeys)
    TESSIV_PLAIN_PROPERTY(QVariantList, CurrentKeys, setCurrentKeys)
    TESSIV_PLAIN_PROPERTY(QList<int>, TestTonesKey, setTestTonesKey)
    TESSIV_PLAIN_PROPERTY(std::optional<QVariantList>, TestImagesKey, setTestImagesKey)
    TESSIV_PLAIN_PROPERTY(QString, testTonesParentDirectory, setTestTonesParentDirectory)
    TESSIV_PLAIN_PROPERTY(QString, testImageParentDirectory, setTestImageParentDirectory)
    TESSIV_PLAIN_PROPERTY(int, KeyboardType, setKeyboardType)
    TESSIV_PLAIN_PROPERTY(std::optional<int>, KeyboardProductID, setKeyboardProductID)
    TESSIV_PLAIN_PROPERTY(std::optional<int>, FanCount, setFanCount)
    TESSIV_PLAIN_PROPERTY(std::optional<int>, SelectedRow, setSelectedRow)
    TESSIV_PLAIN_PROPERTY(int, LockPanel, setLockPanel)
    TESSIV_PLAIN_PROPERTY(QVariantList, DiskSMART, setDiskSMART)
    TESSIV_PLAIN_PROPERTY(QVariantMap, MacBookInfoDict, setMacBookInfoDict)
    TESSIV_PLAIN_PROPERTY(std::optional<QVariantMap>, DisplayInfoDict, setDisplayInfoDict)
    TESSIV_PLAIN_PROPERTY(std::optional<int>, tabCount, setTabCount)
    TESSIV_PLAIN_PROPERTY(std::optional<double>, RecoveryPrice, setRecoveryPrice)
    TESSIV_PLAIN_PROPERTY(QVariantMap, ExteriorResult, setExteriorResult)
    // Exam code as decimal text ("1001") -> result mark.
    TESSIV_PLAIN_PROPERTY(QVariantMap, ExamResult, setExamResult)
    TESSIV_PLAIN_PROPERTY(std::optional<qint64>, orderID, setOrderID)
    TESSIV_PLAIN_PROPERTY(std::optional<qint64>, userID, setUserID)
    TESSIV_PLAIN_PROPERTY(std::optional<double>, EvaluatedPrice, setEvaluatedPrice)
    TESSIV_PLAIN_PROPERTY(QString, PhoneNum, setPhoneNum)
    TESSIV_PLAIN_PROPERTY(std::optional<QList<int>>, TestOrderArray, setTestOrderArray)
    // Exam key -> exam code.
    TESSIV_PLAIN_PROPERTY(QVariantMap, TestDictionary, setTestDictionary)
    TESSIV_PLAIN_PROPERTY(QString, TavloAccessToken, setTavloAccessToken)
    TESSIV_PLAIN_PROPERTY(QString, TavloRefreshToken, setTavloRefreshToken)
    TESSIV_PLAIN_PROPERTY(std::optional<QVariantList>, TavloCosmeticArray, setTavloCosmeticArray)
    TESSIV_PLAIN_PROPERTY(bool, isInUSB, setIsInUSB)
    TESSIV_PLAIN_PROPERTY(bool, initialed, setInitialed)
};
