#pragma once
// The device-information object: who the machine is (identity, operating system, processor,
// memory, graphics, displays, production date and place, marketing name). The launch makes one
// and keeps it as the application delegate's `deviceInfo`; everyone else reads it.
//
// Creation reads everything it can synchronously. Two readers finish in the background, the
// product-name look-up and the display list; their results are applied on the thread the object
// lives on (the main thread), so every getter is read there without locks.
#include "probes/graphics_display_list.h"
#include "probes/model_dict.h"

#include <QJsonArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

class EarlyToolRuns;

namespace ProductName {
struct Answer;
}

class getInfo : public QObject
{
    Q_OBJECT
    // Every fact is also a read-only property by its name, for readers that hold the object as
    // the delegate's QObject; values that can be missing are invalid QVariants then.
    Q_PROPERTY(QString sysName READ sysName CONSTANT)
    Q_PROPERTY(QString sysUserName READ sysUserName CONSTANT)
    Q_PROPERTY(QString sysFullUserName READ sysFullUserName CONSTANT)
    Q_PROPERTY(QString sysOSName READ sysOSName CONSTANT)
    Q_PROPERTY(QString sysOSVersion READ sysOSVersion CONSTANT)
    Q_PROPERTY(QString sysSerialNumber READ sysSerialNumber CONSTANT)
    Q_PROPERTY(QString sysUUID READ sysUUID CONSTANT)
    Q_PROPERTY(QString sysModelID READ sysModelID CONSTANT)
    Q_PROPERTY(QString sysModelName READ sysModelName CONSTANT)
    Q_PROPERTY(QString ModelNameFromWeb READ ModelNameFromWeb WRITE setModelNameFromWeb NOTIFY modelNameFromWebChanged)
    Q_PROPERTY(QStringList ModelNameFromDict READ ModelNameFromDict NOTIFY productNameLookUpFinished)
    Q_PROPERTY(int ProduceYear READ ProduceYear NOTIFY productNameLookUpFinished)
    Q_PROPERTY(QVariant ProduceHalfYear READ produceHalfYearValue CONSTANT)
    Q_PROPERTY(QVariant ProduceWeek READ produceWeekValue CONSTANT)
    Q_PROPERTY(QVariant ProduceLocation READ produceLocationValue CONSTANT)
    Q_PROPERTY(bool isSupportSMART READ isSupportSMART WRITE setIsSupportSMART)
    Q_PROPERTY(qint64 totalStorageSize READ totalStorageSize CONSTANT)
    Q_PROPERTY(QString sysProcessorName READ sysProcessorName CONSTANT)
    Q_PROPERTY(QString sysProcessorSpeed READ sysProcessorSpeed CONSTANT)
    Q_PROPERTY(qint64 sysProcessorCount READ sysProcessorCount CONSTANT)
    Q_PROPERTY(int cpuCount READ cpuCount CONSTANT)
    Q_PROPERTY(int memoryMB READ memoryMB CONSTANT)
    Q_PROPERTY(int isM1 READ isM1 CONSTANT)
    Q_PROPERTY(int isM2 READ isM2 CONSTANT)
    Q_PROPERTY(int isM3 READ isM3 CONSTANT)
    Q_PROPERTY(int isM4 READ isM4 CONSTANT)
    Q_PROPERTY(int isM5 READ isM5 CONSTANT)
    Q_PROPERTY(QString sysPhysicalMemory READ sysPhysicalMemory CONSTANT)
    Q_PROPERTY(qint64 L1dCacheSize READ L1dCacheSize CONSTANT)
    Q_PROPERTY(qint64 L1iCacheSize READ L1iCacheSize CONSTANT)
    Q_PROPERTY(qint64 L2CacheSize READ L2CacheSize CONSTANT)
    Q_PROPERTY(qint64 L3CacheSize READ L3CacheSize CONSTANT)
    Q_PROPERTY(qint64 TbFrequency READ TbFrequency CONSTANT)
    Q_PROPERTY(qint64 PageSize READ PageSize CONSTANT)
    Q_PROPERTY(QVariant MemoryDict READ memoryDictValue CONSTANT)
    Q_PROPERTY(QStringList dimmSpeedsColumns READ dimmSpeedsColumns CONSTANT)
    Q_PROPERTY(QStringList dimmManufacturerColumns READ dimmManufacturerColumns CONSTANT)
    Q_PROPERTY(QStringList dimmPartNumberColumns READ dimmPartNumberColumns CONSTANT)
    Q_PROPERTY(QStringList dimmTypesColumns READ dimmTypesColumns CONSTANT)
    Q_PROPERTY(QStringList dimmSlotNamesColumns READ dimmSlotNamesColumns CONSTANT)
    Q_PROPERTY(QString graphicCardModelName READ graphicCardModelName CONSTANT)
    Q_PROPERTY(QVariant graphicCardMemory READ graphicCardMemory CONSTANT)
    Q_PROPERTY(QVariantList graphicCardInfoArray READ graphicCardInfoArray CONSTANT)
    Q_PROPERTY(QStringList monitorArray READ monitorArray CONSTANT)
    Q_PROPERTY(int ResolutionWidth READ ResolutionWidth CONSTANT)
    Q_PROPERTY(int ResolutionHeight READ ResolutionHeight CONSTANT)
    Q_PROPERTY(int PPI READ PPI CONSTANT)
    Q_PROPERTY(double ResolutionScaleFactor READ ResolutionScaleFactor CONSTANT)
    Q_PROPERTY(QVariantList DisplayArray READ DisplayArray NOTIFY displayListFinished)
    Q_PROPERTY(QVariantList DisplayInfoArray READ DisplayInfoArray NOTIFY displayListFinished)
    Q_PROPERTY(QVariantList scaleResolutionsArray READ scaleResolutionsArray NOTIFY displayListFinished)
    Q_PROPERTY(QVariantMap infoDict READ infoDict NOTIFY displayListFinished)
    Q_PROPERTY(double tempPPI READ tempPPI NOTIFY displayListFinished)
    Q_PROPERTY(double tempResolutionWidth READ tempResolutionWidth NOTIFY displayListFinished)
    Q_PROPERTY(double tempResolutionHeight READ tempResolutionHeight NOTIFY displayListFinished)
public:
    // Reads the machine (see the class comment) and starts the two background readers.
    explicit getInfo(QObject *parent = nullptr);
    ~getInfo() override;

    // Starts the system tools the constructor reads (the display and hardware reports), so that
    // they run beside the caller's other tools; the constructor then takes their answers.
    static void startToolsEarly(EarlyToolRuns &runs);

    // ---- Identity and system ----
    QString sysName() const { return m_sysName; }
    QString sysUserName() const { return m_sysUserName; }
    QString sysFullUserName() const { return m_sysFullUserName; }
    QString sysOSName() const { return m_sysOSName; }
    QString sysOSVersion() const { return m_sysOSVersion; }
    QString sysSerialNumber() const { return m_sysSerialNumber; }
    QString sysUUID() const { return m_sysUUID; }
    QString sysModelID() const { return m_sysModelID; }
    QString sysModelName() const { return m_sysModelName; }
    // The marketing name: the family name at first, then the product-name look-up's answer; the
    // sign-in reply's market name, once set, is kept whatever the look-up answers later.
    QString ModelNameFromWeb() const { return m_modelNameFromWeb; }
    // The sign-in reply's market name. An empty name is ignored.
    void setModelNameFromWeb(const QString &marketName);
    // One name, or the candidates when several table names fit.
    QStringList ModelNameFromDict() const { return m_modelNameFromDict; }
    int ProduceYear() const { return m_production.year; }
    std::optional<QString> ProduceHalfYear() const { return m_production.halfYear; }
    std::optional<int> ProduceWeek() const { return m_production.week; }
    std::optional<QString> ProduceLocation() const { return m_production.location; }
    bool isSupportSMART() const { return m_isSupportSMART; }
    void setIsSupportSMART(bool supported) { m_isSupportSMART = supported; }
    qint64 totalStorageSize() const { return 0; }

    // ---- Processor and memory ----
    QString sysProcessorName() const { return m_sysProcessorName; }
    QString sysProcessorSpeed() const { return m_sysProcessorSpeed; }
    qint64 sysProcessorCount() const { return m_sysProcessorCount; }
    int cpuCount() const { return m_cpuCount; }
    int memoryMB() const { return m_memoryMB; }
    int isM1() const { return m_chipGeneration == 1 ? 1 : 0; }
    int isM2() const { return m_chipGeneration == 2 ? 1 : 0; }
    int isM3() const { return m_chipGeneration == 3 ? 1 : 0; }
    int isM4() const { return m_chipGeneration == 4 ? 1 : 0; }
    int isM5() const { return m_chipGeneration == 5 ? 1 : 0; }
    QString sysPhysicalMemory() const { return m_sysPhysicalMemory; }
    qint64 L1dCacheSize() const { return m_l1dCacheSize; }
    qint64 L1iCacheSize() const { return m_l1iCacheSize; }
    qint64 L2CacheSize() const { return m_l2CacheSize; }
    qint64 L3CacheSize() const { return m_l3CacheSize; }
    qint64 TbFrequency() const { return m_tbFrequency; }
    qint64 PageSize() const { return m_pageSize; }
    std::optional<QVariantMap> MemoryDict() const { return m_memoryDict; }
    QStringList dimmSpeedsColumns() const { return m_dimmSpeeds; }
    QStringList dimmManufacturerColumns() const { return m_dimmManufacturer; }
    QStringList dimmPartNumberColumns() const { return m_dimmPartNumber; }
    QStringList dimmTypesColumns() const { return m_dimmTypes; }
    QStringList dimmSlotNamesColumns() const { return m_dimmSlotNames; }

    // ---- Graphics and displays ----
    QString graphicCardModelName() const { return m_graphicCardModelName; }
    QVariant graphicCardMemory() const { return m_graphicCardMemory; } // MB; invalid when unknown
    QVariantList graphicCardInfoArray() const { return m_graphicCardInfoArray; } // {"MODEL","VRAM"}
    QStringList monitorArray() const { return m_monitorArray; }
    int ResolutionWidth() const { return m_resolutionWidth; }
    int ResolutionHeight() const { return m_resolutionHeight; }
    int PPI() const { return m_ppi; }
    double ResolutionScaleFactor() const { return m_resolutionScaleFactor; }
    QVariantList DisplayArray() const { return m_displayArray; }
    QVariantList DisplayInfoArray() const { return m_displayInfoArray; }
    QVariantList scaleResolutionsArray() const { return m_scaleResolutionsArray; }
    QVariantMap infoDict() const { return m_infoDict; }
    double tempPPI() const { return m_tempPPI; }
    double tempResolutionWidth() const { return m_tempResolutionWidth; }
    double tempResolutionHeight() const { return m_tempResolutionHeight; }

    QVariant produceHalfYearValue() const { return m_production.halfYear ? QVariant(*m_production.halfYear) : QVariant(); }
    QVariant produceWeekValue() const { return m_production.week ? QVariant(*m_production.week) : QVariant(); }
    QVariant produceLocationValue() const { return m_production.location ? QVariant(*m_production.location) : QVariant(); }
    QVariant memoryDictValue() const { return m_memoryDict ? QVariant(*m_memoryDict) : QVariant(); }

    // Whether each background reader has delivered its result.
    bool productNameLookUpDone() const { return m_productNameDone; }
    bool displayListDone() const { return m_displayListDone; }

    // ---- Readers of single sources ----
    // "IOPlatformSerialNumber" and the like of the platform expert; "" when missing.
    static QString _strIORegistryEntry(const QString &key);
    // A sysctl text; "unknown" when the system has no such name.
    static QString _strControlEntry(const QString &name);
    // A sysctl number; -1 when the system has no such name.
    static qint64 _numControlEntry(const QString &name);
    // The properties of "IODeviceTree:/memory"; nothing when there is no such entry.
    static std::optional<QVariantMap> getsysmemoryinfo();
    static QString _modelNameFromID(const QString &modelID);
    static QString _parseBrandName(const QString &brand);
    // "13.4.1 (22F82)", or "unknown".
    static QString getOSVersionInfo();

signals:
    void modelNameFromWebChanged(const QString &name);
    // The product-name look-up has ended (also when it failed or was skipped).
    void productNameLookUpFinished();
    // The display list (DisplayArray, DisplayInfoArray, ...) has been filled.
    void displayListFinished();

private:
    void setupSystemInformation();
    void runCommandToGetCpuCount();
    void displayGraphicsInfo();
    void getUsageAndVram();
    void runCommandToGetGpuInfo();
    void getDisplayInfo();
    void runCommandToGetDisplayInfo();
    void startProductNameLookUp();
    void applyProductNameAnswer(const ProductName::Answer &answer);
    void applyDisplayList(const GraphicsFacts::DisplayList &list);
    void modifyProduceYear(const QString &marketingName);
    // The display report's output, run once and kept for every reader.
    QByteArray displayReport();

    std::unique_ptr<ModelDict> m_modelDict;
    std::optional<QByteArray> m_displayReport;

    QString m_sysName, m_sysUserName, m_sysFullUserName, m_sysOSName, m_sysOSVersion;
    QString m_sysSerialNumber, m_sysUUID, m_sysModelID, m_sysModelName, m_modelNameFromWeb;
    bool m_marketNameFromService = false;
    QStringList m_modelNameFromDict;
    ProductionFacts m_production;
    bool m_isSupportSMART = false;

    QString m_sysProcessorName, m_sysProcessorSpeed, m_sysPhysicalMemory;
    qint64 m_sysProcessorCount = 0;
    int m_cpuCount = 0;
    int m_memoryMB = 0;
    int m_chipGeneration = 0;
    qint64 m_l1dCacheSize = -1, m_l1iCacheSize = -1, m_l2CacheSize = -1, m_l3CacheSize = -1;
    qint64 m_tbFrequency = -1, m_pageSize = -1;
    std::optional<QVariantMap> m_memoryDict;
    QStringList m_dimmSpeeds, m_dimmManufacturer, m_dimmPartNumber, m_dimmTypes, m_dimmSlotNames;

    QString m_graphicCardModelName;
    QVariant m_graphicCardMemory;
    QVariantList m_graphicCardInfoArray;
    QStringList m_monitorArray;
    int m_resolutionWidth = 0, m_resolutionHeight = 0, m_ppi = 0;
    double m_resolutionScaleFactor = 1.0;
    QVariantList m_displayArray, m_displayInfoArray, m_scaleResolutionsArray;
    QVariantMap m_infoDict;
    double m_tempPPI = 0, m_tempResolutionWidth = 0, m_tempResolutionHeight = 0;

    bool m_productNameDone = false;
    bool m_displayListDone = false;
};
