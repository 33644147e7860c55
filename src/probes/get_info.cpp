/*
 * Collects the machine's identity, memory, processor, graphics and display facts when a getInfo is
 * built, from sysctl, the host, the IO registry and system_profiler reports. The constructor's
 * order matters. setupSystemInformation fills the processor name, model ID and serial that later
 * steps test, and runCommandToGetCpuCount sets the chip generation that the GPU parse needs. The
 * graphics steps then let the last source read overwrite the card name and memory. The display
 * report runs once and is cached for both the GPU parse and the display list. The marketing-name
 * look-up and the display list run on background threads and return through queued signals, each
 * setting a done flag and emitting its finished signal.
 */
#include "probes/get_info.h"

#include "app/custom_util.h"
#include "app/timer_seam.h"
#include "probes/graphics_report.h"
#include "probes/hardware_report.h"
#include "probes/product_name.h"
#include "service/quenvo_log_sender.h"
#include "service/requests_under_way.h"

#include "platform/host.h"
#include "platform/registry.h"
#include "platform/screens.h"
#include "platform/sysctl.h"

#include <QThread>

namespace {

void addLog(const QString &message, uint level)
{
    QuenvoLogSender::sharedInstance().addLog(message, level);
}

const QString kPlatformExpert = QStringLiteral("IOPlatformExpertDevice");

constexpr double kDisplayReportTimeLimit = 60;

// The reports the constructor reads, each with its time limit.
ShellTask displayReportTask()
{
    return CustomUtil::shellTaskWithCommand(QStringLiteral("system_profiler -json SPDisplaysDataType"));
}

ShellTask hardwareReportTask()
{
    return CustomUtil::shellTaskWithCommand(QStringLiteral("system_profiler SPHardwareDataType"));
}

// Carries a background reader's result to the object's thread. It lives on the main thread and
// is deleted only after the reader's thread has ended, so emitting from the reader is safe; when
// the receiving object is gone, the queued call is dropped with the connection.
class ResultRelay : public QObject
{
    Q_OBJECT
signals:
    void productName(const ProductName::Answer &answer);
    void displayList(const GraphicsFacts::DisplayList &list);
};

// When the thread finishes, both the relay and the thread are queued for deletion, so the relay
// outlives every signal the work emits and neither is freed by hand.
void startBackground(ResultRelay *relay, std::function<void()> work)
{
    QThread *thread = QThread::create(std::move(work));
    QObject::connect(thread, &QThread::finished, relay, &QObject::deleteLater);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Its look-up may wait for a reply: the program's end stops the wait before the teardown.
    RequestsUnderWay::noteRequestThread(thread);
    thread->start();
}

} // namespace

getInfo::getInfo(QObject *parent)
    : QObject(parent)
{
    // Must come first: the steps after it test m_sysProcessorName and m_sysModelID, which it sets.
    setupSystemInformation();
    // Sets m_chipGeneration and m_memoryMB, which runCommandToGetGpuInfo hands to the report
    // parser.
    runCommandToGetCpuCount();
    displayGraphicsInfo();
    // Accelerator VRAM is read only for a card that is neither AMD, whose memory came from its PCI
    // entry, nor Apple, whose memory is the system's.
    if (!m_graphicCardModelName.contains(QLatin1String("AMD")) && !m_graphicCardModelName.contains(QLatin1String("Apple")))
        getUsageAndVram();
    // May run a second time after displayGraphicsInfo on an Apple processor. The report is cached
    // and the arrays are cleared first, so the second pass repeats the same result.
    runCommandToGetGpuInfo();
}

getInfo::~getInfo() = default;

// Starts the same commands, with the same limits, that the constructor later collects.
void getInfo::startToolsEarly(EarlyToolRuns &runs)
{
    runs.start(displayReportTask(), kDisplayReportTimeLimit);
    runs.start(hardwareReportTask(), CustomUtil::kToolTimeLimit);
}

// ---- Single sources ----

QString getInfo::_strIORegistryEntry(const QString &key)
{
    platform::Registry &registry = platform::registry();
    const platform::EntryId expert = registry.firstMatchingService(platform::Matching::ofClass(kPlatformExpert));
    // No platform expert and a non-string value both give an empty text, not "unknown".
    if (expert == platform::kNoEntry)
        return QString(QLatin1String(""));
    const QVariant value = registry.property(expert, key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString(QLatin1String(""));
}

QString getInfo::_strControlEntry(const QString &name)
{
    // An unreadable entry gives "unknown"; the numeric reader below gives -1, so a missing
    // hw.l3cachesize is stored as -1.
    return platform::sysctl().text(name).value_or(QStringLiteral("unknown"));
}

qint64 getInfo::_numControlEntry(const QString &name)
{
    return platform::sysctl().integer(name).value_or(-1);
}

std::optional<QVariantMap> getInfo::getsysmemoryinfo()
{
    platform::Registry &registry = platform::registry();
    const platform::EntryId memory = registry.entryFromPath(QStringLiteral("IODeviceTree:/memory"));
    if (memory == platform::kNoEntry)
        return std::nullopt;
    // The whole property map of the device-tree memory node, or nothing when the node is missing.
    return registry.properties(memory);
}

QString getInfo::_modelNameFromID(const QString &modelID)
{
    return DeviceFacts::modelFamilyName(modelID);
}

QString getInfo::_parseBrandName(const QString &brand)
{
    return DeviceFacts::parseBrandName(brand);
}

QString getInfo::getOSVersionInfo()
{
    const QVersionNumber version = platform::host().osVersion();
    return DeviceFacts::osVersionText(version.majorVersion(), version.minorVersion(), version.microVersion(),
                                      _strControlEntry(QStringLiteral("kern.osversion")));
}

// ---- Creation ----

void getInfo::setupSystemInformation()
{
    platform::Host &host = platform::host();

    m_memoryDict = getsysmemoryinfo();
    // Each column comes from one raw property of the memory node; without the node every column is
    // an empty list.
    const auto column = [this](const char *key) {
        return m_memoryDict ? DeviceFacts::memorySlotColumn(m_memoryDict->value(QLatin1String(key)).toByteArray())
                            : QStringList();
    };
    m_dimmSpeeds = column("dimm-speeds");
    m_dimmManufacturer = column("dimm-manufacturer");
    m_dimmPartNumber = column("dimm-part-number");
    m_dimmTypes = column("dimm-types");
    m_dimmSlotNames = column("slot-names");

    m_pageSize = _numControlEntry(QStringLiteral("hw.pagesize"));
    m_l1dCacheSize = _numControlEntry(QStringLiteral("hw.l1dcachesize"));
    m_l1iCacheSize = _numControlEntry(QStringLiteral("hw.l1icachesize"));
    m_l2CacheSize = _numControlEntry(QStringLiteral("hw.l2cachesize"));
    m_l3CacheSize = _numControlEntry(QStringLiteral("hw.l3cachesize"));
    m_tbFrequency = _numControlEntry(QStringLiteral("hw.tbfrequency"));

    m_sysName = host.localizedHostName();
    m_sysUserName = host.userShortName();
    m_sysFullUserName = host.userFullName();
    m_sysOSName = host.osVersionString();
    addLog(QStringLiteral("System Version: %1").arg(m_sysOSName), 1);
    m_sysOSVersion = getOSVersionInfo();
    // Shifted by 30 to whole gigabytes, truncated: 17179869184 bytes give "16".
    m_sysPhysicalMemory = QString::number(host.physicalMemoryBytes() >> 30);

    m_sysSerialNumber = _strIORegistryEntry(QStringLiteral("IOPlatformSerialNumber"));
    m_sysUUID = _strIORegistryEntry(QStringLiteral("IOPlatformUUID"));
    m_sysModelID = _strControlEntry(QStringLiteral("hw.model"));
    addLog(QStringLiteral("ModelID: %1").arg(m_sysModelID), 1);
    m_sysModelName = _modelNameFromID(m_sysModelID);
    m_sysProcessorName = _strControlEntry(QStringLiteral("machdep.cpu.brand_string"));
    if (m_sysProcessorName.contains(QLatin1String("Apple")))
        m_graphicCardMemory = double(host.physicalMemoryBytes() >> 20);
    m_sysProcessorSpeed = DeviceFacts::processorSpeedText(_numControlEntry(QStringLiteral("hw.cpufrequency")));
    m_sysProcessorCount = _numControlEntry(QStringLiteral("hw.physicalcpu"));
    // Starts as the family name; the look-up's answer or the service's market name may replace it
    // later.
    m_modelNameFromWeb = m_sysModelName;

    // Reads the property again without the string-type check of _strIORegistryEntry, so a value of
    // another type that QVariant turns into text still yields a serial.
    if (m_sysSerialNumber.isEmpty()) {
        // Once more, straight from the first platform expert.
        platform::Registry &registry = platform::registry();
        const platform::EntryId expert = registry.firstMatchingService(platform::Matching::ofClass(kPlatformExpert));
        if (expert != platform::kNoEntry)
            m_sysSerialNumber = registry.property(expert, QStringLiteral("IOPlatformSerialNumber")).toString();
    }

    m_modelDict = std::make_unique<ModelDict>();
    m_production = m_modelDict->decodeSerial(m_sysSerialNumber);
    // The year decoded from the serial is fitted against the model ID and the current year, which
    // comes from TimeSeam.
    m_production.year = m_modelDict->yearFittingModel(m_production.year, m_sysModelID, TimeSeam::now().date().year());

    startProductNameLookUp();
    // Must precede runCommandToGetDisplayInfo, which copies the main-screen width, height and PPI
    // set here.
    getDisplayInfo();
    runCommandToGetDisplayInfo();

    // Recomputed by modifyProduceYear when the look-up corrects the year.
    m_modelNameFromDict = m_modelDict->checkForModelName(m_sysModelID, m_production.year, m_sysProcessorName,
                                                         m_sysProcessorSpeed);
    addLog(QStringLiteral("_ModelNameFromDict: %1").arg(m_modelNameFromDict.join(QLatin1String(", "))), 1);
}

void getInfo::runCommandToGetCpuCount()
{
    m_cpuCount = 0;
    m_chipGeneration = 0;
    m_memoryMB = 0;
    addLog(QStringLiteral("system_profiler SPHardwareDataType"), 1);
    // A report that does not come in time counts as none: no processor count, no memory.
    const CommandResult result =
        CustomUtil::collectOutputOfTask(hardwareReportTask(), CustomUtil::kToolTimeLimit, {});
    const DeviceFacts::HardwareReport report = DeviceFacts::parseHardwareReport(result.output);
    m_cpuCount = report.cpuCount;
    m_memoryMB = report.memoryMB;

    const std::optional<QString> brand = platform::sysctl().text(QStringLiteral("machdep.cpu.brand_string"));
    if (!brand)
        TESSIV_CONSOLE(QStringLiteral("無法找到CPU"));
    // A missing brand goes in as empty text, so the generation then rests on the model ID alone.
    m_chipGeneration = DeviceFacts::chipGeneration(brand.value_or(QString()), m_sysModelID);
    // A positive generation marks an Apple chip, counted as one processor whatever the report
    // said.
    if (m_chipGeneration > 0) {
        m_cpuCount = 1;
        TESSIV_CONSOLE(QStringLiteral("是M%1").arg(m_chipGeneration));
    }
    QuenvoLogSender::sharedInstance().addLog(QStringLiteral("brand is :%1").arg(brand.value_or(QString())));
    QuenvoLogSender::sharedInstance().addLog(QStringLiteral("show isM1 :%1 ,is M2 :%2, is M3 :%3, is M4 :%4 is M5:%5")
                                                 .arg(isM1())
                                                 .arg(isM2())
                                                 .arg(isM3())
                                                 .arg(isM4())
                                                 .arg(isM5()));
}

// ---- Graphics ----

void getInfo::displayGraphicsInfo()
{
    platform::Registry &registry = platform::registry();
    QList<platform::EntryId> devices;
    registry.matchingServices(platform::Matching::ofClass(QStringLiteral("IOPCIDevice")), devices);
    for (const platform::EntryId device : devices) {
        const std::optional<QVariantMap> properties = registry.properties(device);
        if (!properties)
            continue;
        const QVariant model = properties->value(QStringLiteral("model"));
        if (model.typeId() != QMetaType::QByteArray)
            continue;
        QByteArray bytes = model.toByteArray();
        while (bytes.endsWith('\0'))
            bytes.chop(1); // the registry keeps the C string's terminator
        const QString name = QString::fromUtf8(bytes);
        // Each device with a byte-array model overwrites the name, so the last one wins. Only an
        // AMD name sets the memory, from that entry's VRAM,totalMB.
        if (name.contains(QLatin1String("AMD")))
            m_graphicCardMemory = properties->value(QStringLiteral("VRAM,totalMB"));
        m_graphicCardModelName = name;
    }
    // An Apple processor's name replaces whatever the PCI scan found.
    if (m_sysProcessorName.contains(QLatin1String("Apple"))) {
        m_graphicCardModelName = m_sysProcessorName;
        runCommandToGetGpuInfo();
    }
}

void getInfo::getUsageAndVram()
{
    platform::Registry &registry = platform::registry();
    QList<platform::EntryId> accelerators;
    registry.matchingServices(platform::Matching::ofClass(QStringLiteral("IOAccelerator")), accelerators);
    // The last accelerator wins; one without the property leaves an invalid QVariant.
    for (const platform::EntryId accelerator : accelerators)
        m_graphicCardMemory = registry.property(accelerator, QStringLiteral("VRAM,totalMB"));
}

QByteArray getInfo::displayReport()
{
    // Cached after the first call even when the output is empty, so the command runs at most once
    // per object.
    if (!m_displayReport) {
        // The report lists every display mode and may be slow; one that does not come in time
        // counts as none.
        const CommandResult result =
            CustomUtil::collectOutputOfTask(displayReportTask(), kDisplayReportTimeLimit, {});
        m_displayReport = result.output.toUtf8();
    }
    return *m_displayReport;
}

void getInfo::runCommandToGetGpuInfo()
{
    addLog(QStringLiteral("runCommandToGetGpuInfo: system_profiler -json SPDisplaysDataType"), 1);
    m_graphicCardInfoArray.clear();
    m_monitorArray.clear();
    // A positive chip generation tells the parser the machine has an Apple chip; m_memoryMB comes
    // from the hardware report.
    const GraphicsFacts::GpuReport report = GraphicsFacts::parseGpuReport(displayReport(), m_chipGeneration > 0, m_memoryMB);
    // An unparsable report leaves both arrays empty, since they were just cleared.
    if (!report.parsed)
        return;
    addLog(QStringLiteral("%1: %2").arg(QLatin1String(Q_FUNC_INFO), QString::fromUtf8(displayReport())), 1);
    for (const GraphicsFacts::GraphicsRecord &gpu : report.gpus) {
        addLog(QStringLiteral("GpuVram:%1 M1:%2 M2:%3 M3:%4 M4:%5 M5:%6 CPU:%7 MEMORY:%8")
                   .arg(gpu.reportedVram)
                   .arg(isM1())
                   .arg(isM2())
                   .arg(isM3())
                   .arg(isM4())
                   .arg(isM5())
                   .arg(m_cpuCount)
                   .arg(m_memoryMB),
               1);
        // Each GPU overwrites the model name, so the last one in the report is kept.
        m_graphicCardModelName = gpu.model;
        m_graphicCardInfoArray.append(gpu.toMap());
        addLog(QStringLiteral("GPU Name: %1").arg(m_graphicCardModelName), 1);
    }
    m_monitorArray = report.monitors;
    for (const QString &pixels : m_monitorArray)
        TESSIV_CONSOLE(QStringLiteral("spdisplays_ndrvs._spdisplays_pixels: %1").arg(pixels));
}

void getInfo::getDisplayInfo()
{
    const std::optional<platform::ScreenInfo> main = platform::screens().mainScreen();
    // Without a main screen, scale, resolution and PPI keep their earlier values.
    if (!main)
        return;
    m_resolutionScaleFactor = main->backingScale;
    const bool twelveInch = GraphicsFacts::isTwelveInchModel(m_modelNameFromDict, m_modelNameFromWeb);
    const GraphicsFacts::MainDisplay facts = GraphicsFacts::mainDisplay(
        main->modePixelSize.width(), main->modePixelSize.height(), main->physicalSizeMM.width(), twelveInch);
    m_resolutionWidth = facts.width;
    m_resolutionHeight = facts.height;
    m_ppi = facts.ppi;
}

void getInfo::runCommandToGetDisplayInfo()
{
    addLog(QStringLiteral("system_profiler -json SPDisplaysDataType for m1 GPU"), 1);
    GraphicsFacts::DisplayListInput input;
    // Filled on this thread and copied into the worker, so the background step touches no member
    // of the object.
    input.displays = GraphicsFacts::displaysOfFirstGpu(displayReport());
    input.appleSilicon = m_sysProcessorName.contains(QLatin1String("Apple"));
    input.mainWidth = m_resolutionWidth;
    input.mainHeight = m_resolutionHeight;
    input.mainPPI = m_ppi;

    auto *relay = new ResultRelay;
    // Queued, so applyDisplayList runs on this object's thread; the connection ends with the
    // object, and a late result is dropped.
    connect(relay, &ResultRelay::displayList, this, &getInfo::applyDisplayList, Qt::QueuedConnection);
    startBackground(relay, [relay, input] { emit relay->displayList(GraphicsFacts::collectDisplayList(input)); });
}

void getInfo::applyDisplayList(const GraphicsFacts::DisplayList &list)
{
    m_displayArray = list.displayArray;
    m_displayInfoArray = list.displayInfoArray;
    m_scaleResolutionsArray = list.scaleResolutionsArray;
    m_infoDict = list.infoDict;
    m_tempPPI = list.tempPPI;
    m_tempResolutionWidth = list.tempResolutionWidth;
    m_tempResolutionHeight = list.tempResolutionHeight;
    // Set before the signal, so a slot that reads the flag sees the list as done.
    m_displayListDone = true;
    emit displayListFinished();
}

// ---- Marketing name ----

void getInfo::startProductNameLookUp()
{
    // No query value means the serial is too short. The look-up is then marked done at once, and
    // productNameLookUpFinished is never emitted.
    if (!ProductName::queryValue(m_sysSerialNumber)) {
        // Too short to name a model: nothing to ask.
        m_productNameDone = true;
        return;
    }
    auto *relay = new ResultRelay;
    connect(relay, &ResultRelay::productName, this, &getInfo::applyProductNameAnswer, Qt::QueuedConnection);
    startBackground(relay,
                    [relay, serial = m_sysSerialNumber] { emit relay->productName(ProductName::lookUp(serial)); });
}

void getInfo::applyProductNameAnswer(const ProductName::Answer &answer)
{
    if (answer.kind == ProductName::Answer::Kind::Name) {
        // A market name already set by setModelNameFromWeb takes precedence, but the year is still
        // corrected from the answer.
        if (!m_marketNameFromService) {
            m_modelNameFromWeb = answer.name;
            emit modelNameFromWebChanged(m_modelNameFromWeb);
        }
        modifyProduceYear(answer.name);
    }
    // Every finished look-up reports the name it leaves: the answer, or the name kept when the
    // look-up failed or the service's market name already stands.
    addLog(QStringLiteral("ModelNameFromWeb: %1").arg(m_modelNameFromWeb), 1);
    m_productNameDone = true;
    emit productNameLookUpFinished();
}

void getInfo::setModelNameFromWeb(const QString &marketName)
{
    if (marketName.isEmpty())
        return;
    // Set even when the name is unchanged, so a later look-up answer leaves the name alone. The
    // change signal fires only for a new name.
    m_marketNameFromService = true;
    if (marketName == m_modelNameFromWeb)
        return;
    m_modelNameFromWeb = marketName;
    emit modelNameFromWebChanged(m_modelNameFromWeb);
}

void getInfo::modifyProduceYear(const QString &marketingName)
{
    const int corrected = correctedProduceYear(m_production.year, marketingName, TimeSeam::now().date().year());
    // The dictionary names are recomputed only when the year actually changes.
    if (corrected == m_production.year)
        return;
    m_production.year = corrected;
    m_modelNameFromDict =
        m_modelDict->checkForModelName(m_sysModelID, m_production.year, m_sysProcessorName, m_sysProcessorSpeed);
}

#include "get_info.moc"
