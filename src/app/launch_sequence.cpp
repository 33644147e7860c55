#include "app/launch_sequence.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>
#include <QPointer>
#include <QThread>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cstdio>

#include "app/app_delegate.h"
#include "app/controll_center.h"
#include "app/crash_handler.h"
#include "app/custom_util.h"
#include "app/launch_sequence_alerts.h"
#include "app/notification_center.h"
#include "app/program_end.h"
#include "platform/host.h"
#include "platform/registry.h"
#include "platform/user_defaults.h"
#include "probes/disk_info.h"
#include "probes/disk_smart.h"
#include "probes/get_info.h"
#include "probes/serial_port_info.h"
#include "probes/smc_interface.h"
#include "probes/smc_key_descriptions.h"
#include "probes/smc_sensors.h"
#include "service/api_error.h"
#include "service/custom_api.h"
#include "service/quenvo_log_sender.h"
#include "service/quenvo_server_util.h"
#include "service/service_config.h"
#include "service/sign_in_view.h"
#include "service/version_check.h"
#include "shell/auto_run_control.h"
#include "shell/menu_controller.h"
#include "shell/window_furniture.h"

namespace {

QPointer<LaunchSequence> g_current;

void log(const QString &message, uint level)
{
    QuenvoLogSender::sharedInstance().addLog(message, level);
}

void console(const char *function, int line, const QString &message)
{
    qInfo().noquote() << QStringLiteral("%1 [Line %2] | %3").arg(QLatin1String(function)).arg(line).arg(message);
}

QVariantList asList(const QList<DiskInfo> &devices)
{
    QVariantList list;
    for (const DiskInfo &d : devices)
        list.append(QVariantMap{{QStringLiteral("name"), d.name},
                                {QStringLiteral("devicePath"), d.devicePath},
                                {QStringLiteral("blockSize"), d.blockSize},
                                {QStringLiteral("size"), d.size},
                                {QStringLiteral("writable"), d.writable},
                                {QStringLiteral("icon"), d.icon}});
    return list;
}

} // namespace

LaunchSequence::LaunchSequence(AppDelegate *delegate) : QObject(delegate), m_delegate(delegate) {}
LaunchSequence::~LaunchSequence() = default;

SMCSensors *LaunchSequence::smcSensors() { return g_current ? g_current->m_smcSensors.get() : nullptr; }
SmcKeyDescriptions *LaunchSequence::keyDescriptions()
{
    return g_current ? g_current->m_keyDescriptions.get() : nullptr;
}

QMainWindow *LaunchSequence::makeMainWindow()
{
    auto *window = new QMainWindow;
    window->setWindowTitle(QStringLiteral("Tessiv"));
    window->setCentralWidget(new LoginView);
    window->menuBar()->addMenu(new MenuController(window));
    window->resize(1200, 800);
    return window;
}

QMainWindow *LaunchSequence::startApplication()
{
    auto *delegate = new AppDelegate(qApp);
    QMainWindow *window = makeMainWindow();
    window->show();
    WindowFurniture::fitToVisibleFrame(window);
    // The program's last steps: when the application is about to quit, or when exit() is called
    // while it runs (runLastStepsOnExit).
    ProgramEnd::setLastSteps([delegate = QPointer<AppDelegate>(delegate)] {
        if (delegate)
            delegate->applicationWillTerminate();
    });
    QObject::connect(qApp, &QApplication::aboutToQuit, delegate, [] { ProgramEnd::runLastSteps(); });
    QTimer::singleShot(0, delegate, [delegate] { applicationDidFinishLaunching(delegate); });
    return window;
}

LaunchSequence::Outcome LaunchSequence::applicationDidFinishLaunching(AppDelegate *delegate)
{
    return applicationDidFinishLaunching(delegate, Options{});
}

LaunchSequence::Outcome LaunchSequence::applicationDidFinishLaunching(AppDelegate *delegate, Options options)
{
    delete g_current.data();
    auto *sequence = new LaunchSequence(delegate);
    g_current = sequence;
    const Outcome outcome = sequence->run(options);
    // A launch that stopped before the key lists leaves its scan unread: it stops now.
    sequence->m_smcScan.reset();
    return outcome;
}

LaunchSequence::Outcome LaunchSequence::run(const Options &options)
{
    AppDelegate *d = m_delegate;
    const platform::Host &host = platform::host();

    // 1. Qt offers no Touch Bar customisation menu item, so there is nothing to switch off.
    // 2. The shared instance.
    AppDelegate::setShared(d);
    // 3. Edition flags: the fixed set of the edition TESSIV_EDITION names (this edition when unset:
    //    all off but noRecycleMode). A value that names no edition keeps this edition, said loudly.
    const QString editionName = qEnvironmentVariable(Editions::kSettingName);
    const std::optional<Edition> edition = Editions::fromName(editionName);
    if (!edition) {
        const QString refused = QStringLiteral("%1 \"%2\" names no edition (standard, partner-brk, "
                                               "partner-tavlo, factory); running the standard edition")
                                    .arg(QLatin1String(Editions::kSettingName), editionName);
        std::fprintf(stderr, "%s\n", qPrintable(refused));
        log(refused, 3);
    }
    ControllCenter::shared().setLaunchValues(edition.value_or(Edition::standard));
    // 4. Fresh state of the run.
    d->setTestDictionary({});
    d->setOfficialWebSiteURL(QString::fromLatin1(kOfficialWebSite));
    // 5. Where the program runs and which service it talks to.
    const QString bundleUrl = QUrl::fromLocalFile(host.bundlePath()).toString();
    log(QStringLiteral("App Bundle URL: %1").arg(bundleUrl), 1);
    log(QStringLiteral("ApiUrlString: %1").arg(ServiceConfig::apiBase()), 1);
    log(QStringLiteral("PortalUrlString: %1").arg(ServiceConfig::portalBase()), 1);
    // 6. The volume the program runs from.
    const QString volume = AppDelegate::volumePathForBundlePath(host.bundlePath());
    log(QStringLiteral("URL for VolumeInfo: %1").arg(QUrl::fromLocalFile(volume).toString()), 1);
    d->VolumeInfo(volume);
    // 7. Cookies: every request gets a fresh HTTP client with an empty cookie jar, so no cookie
    //    outlives its request and there is no shared store to clear.
    // 8. Crash handler.
    if (options.installCrashHandler)
        UncaughtExceptionHandler::installUncaughtExceptionHandler();
    // 9. Log queue.
    if (options.startLogQueue)
        QuenvoLogSender::sharedInstance().start();
    QuenvoLogSender::sharedInstance().setDelegate(d);
    log(QStringLiteral("applicationDidFinishLaunching"), 0);
    // 10. The system tools the launch reads start now, side by side, so that the launch waits
    //     only for the slowest of them; each step below takes its tool's answer when it comes to
    //     it, in the launch's order. The SMC key scan starts first, beside them: a real
    //     controller takes about a third of a millisecond per exchange, so the scan of a Mac
    //     with over a thousand keys takes seconds, and step 26 takes its result. Device
    //     information (starts the product-name look-up in the background).
    startSmcScan();
    EarlyToolRuns tools;
    getInfo::startToolsEarly(tools);
    getDiskInfo::startToolsEarly(tools);
    tools.start(bluetoothReportTask(), CustomUtil::kToolTimeLimit);
    auto *info = new getInfo(d);
    d->setDeviceInfo(info);
    d->setIORegDictArray({});
    // Told to quit while a tool ran: the program is ending, and the launch stops here.
    if (ProgramEnd::isEnding())
        return Outcome::Ended;
    // 11. Version.
    if (!CheckNewVersion())
        return Outcome::QuitForNewVersion;
    // 12. Registry dump.
    log(QStringLiteral("Factory Version || Debug Mode"), 1);
    d->readAllIOreg();
    // 13. Only a Mac is examined.
    if (!info->sysModelID().contains(QLatin1String("Mac"))) {
        refuseNotAMac();
        return Outcome::QuitNotAMac;
    }
    // 14.
    d->setMacBookInfoDict({});
    d->setExamConfigDict({});
    // 15. Auto-run state.
    AutoRunControl *autoRun = AutoRunControl::AutoRun();
    autoRun->setRunning(false);
    autoRun->setComplete(false);
    autoRun->setStartSecond(AutoRunControl::defaultStartSecond);
    // 16. SMART states.
    d->setDiskSMART({});
    {
        GetSMART smart;
        QVariantList states = smart.GetSMARTstatus();
        states += smart.GetNVMESMARTstatus();
        d->setDiskSMART(states);
    }
    // 17.
    d->setKeyboardType(0);
    d->setLockPanel(0);
    // 18. The one value launch writes into the program's own defaults domain.
    platform::userDefaults().setValue(host.bundleIdentifier(),
                                      QStringLiteral("NSConstraintBasedLayoutVisualizeMutuallyExclusiveConstraints"),
                                      false);
    // 19. SMC key cache (scanned since step 10); hardware lists; the Thunderbolt watcher
    //     (started at the end).
    d->setUSBdeviceArray({});
    d->setThunderboltdeviceArray({});
    m_thunderboltWatcher = std::make_unique<GetSerialPortInfo>();
    // 20.
    d->setTemperatureKeys({});
    d->setVoltageKeys({});
    d->setCurrentKeys({});
    d->setTestTonesKey({});
    // 21. USB devices and the keyboard.
    m_usbWatcher = std::make_unique<GetSerialPortInfo>();
    m_usbWatcher->detectUSBwithMatchingDict(platform::Matching::ofClass(QStringLiteral("AppleUSBHostController")));
    m_usbWatcher->detectUSBwithMatchingDict(platform::Matching::ofClass(QStringLiteral("IOUSBDevice")));
    m_usbWatcher->getHSSPIControllerKeyboard();
    // 22. Test tones.
    listTestTones();
    // 23. SMC key tables; disks.
    m_keyDescriptions = std::make_unique<SmcKeyDescriptions>();
    d->setDiskInfo(new getDiskInfo(d));
    d->setTestDiskInfoArray(asList(DiskInfo::allDevices()));
    if (ProgramEnd::isEnding())
        return Outcome::Ended;
    // 24.
    d->setFanDict({});
    d->setExteriorResult({});
    d->setExamResult({});
    // 25. Lay out the main window: a layout pass only; the window keeps its frame.
    if (QWidget *window = QApplication::activeWindow()) {
        if (QLayout *layout = window->layout())
            layout->activate();
    }
    d->setAllKeys({});
    d->setCheckKeys({});
    // 26. SMC key lists.
    buildSmcKeyLists();
    // 27. Bluetooth controller.
    getBluetoothInfoNew();
    if (ProgramEnd::isEnding())
        return Outcome::Ended;
    if (!d->BluetoothDict())
        BluetoothInfo();
    // 28. The sign-in may start.
    log(QStringLiteral("postNotificationName:Login"), 0);
    LoginView::noteLoginPosted();
    NotificationCenter::defaultCenter().post(QStringLiteral("Login"));
    // 29. Thunderbolt interfaces.
    m_thunderboltWatcher->monitorThunderboltConnection();
    return Outcome::LoginPosted;
}

bool LaunchSequence::CheckNewVersion()
{
    const QString own = platform::host().bundleShortVersion();
    for (;;) {
        QString error;
        const std::optional<QByteArray> body = VersionCheck::fetchAnnouncedVersion(&error);
        const VersionCheck::Result result = VersionCheck::judge(own, body);
        if (AppDelegate *d = AppDelegate::shared())
            d->setLastestVersion(result.announced);
        console(Q_FUNC_INFO, __LINE__, QStringLiteral("version response: %1").arg(result.announced));
        if (!body)
            console(Q_FUNC_INFO, __LINE__, QStringLiteral("get version error: %1").arg(error));
        log(QStringLiteral("Current Version: %1\nLastest Version: %2").arg(own, result.announced), 1);
        console(Q_FUNC_INFO, __LINE__, QStringLiteral("Current Version: %1\nLastest Version: %2").arg(own, result.announced));

        switch (result.verdict) {
        case VersionCheck::Verdict::Failed:
            // What went wrong: the request's failure, or an answer that is no version.
            LaunchAlerts::runModal({CustomUtil::localizedString(QStringLiteral("ALERT_Check_New_Version_Error")),
                                    body ? ApiError::unreadableAnswerText() : error,
                                    {CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_RETRY"))}});
            // Closed instead of answered: no new try.
            if (ProgramEnd::isEnding())
                return false;
            continue;
        case VersionCheck::Verdict::Newer: {
            log(QStringLiteral("Old Version: %1").arg(own), 2);
            const QString informative =
                QStringLiteral("%1: %2\n%3: %4\n%5")
                    .arg(CustomUtil::localizedString(QStringLiteral("Current_Version")), own,
                         CustomUtil::localizedString(QStringLiteral("Lastest_Version")), result.announced,
                         CustomUtil::localizedString(QStringLiteral("Old_Version_Warning")));
            LaunchAlerts::runModal({CustomUtil::localizedString(QStringLiteral("ALERT_New_Version")), informative, {}});
            if (ProgramEnd::isEnding())
                return false;
            AppDelegate *d = AppDelegate::shared();
            LaunchAlerts::openUrl(QUrl(d ? d->OfficialWebSiteURL() : QString::fromLatin1(kOfficialWebSite)));
            LaunchAlerts::terminate(0);
            return false;
        }
        case VersionCheck::Verdict::UpToDate:
            return true;
        }
    }
}

QVariantMap LaunchSequence::notAMacTestLog(const QString &modelId, const QString &serialNumber,
                                           const QString &examToken)
{
    const QVariantList entries{QVariantMap{
        {QStringLiteral("EXAM"), QStringLiteral("Not A Mac")},
        {QStringLiteral("RESULT"), 1},
        {QStringLiteral("REASON"), QString()},
        {QStringLiteral("DATA"), QVariantList{QVariantMap{{QStringLiteral("Model ID"), modelId}}}},
    }};
    return {
        {QStringLiteral("EXAM"), modelId},
        {QStringLiteral("IMEI"), serialNumber},
        {QStringLiteral("EXAM_TOKEN"), examToken},
        {QStringLiteral("EXAM_LOG_JSON"),
         QString::fromUtf8(QJsonDocument::fromVariant(entries).toJson(QJsonDocument::Indented))},
    };
}

void LaunchSequence::refuseNotAMac()
{
    auto *info = qobject_cast<getInfo *>(m_delegate->deviceInfo());
    const QVariantMap body = notAMacTestLog(info ? info->sysModelID() : QString(),
                                            info ? info->sysSerialNumber() : QString(),
                                            m_delegate->ExamToken());
    // The reply is of no interest: the program quits whether or not the log arrived.
    CustomAPI::postToServerWithType(ServerAPITypeExamLogUpload, body, m_delegate,
                                    CustomAPI::ReplyHandler([](const QVariant &, const QVariant &) {}),
                                    QVariantMap());
    log(body.value(QStringLiteral("EXAM_LOG_JSON")).toString(), 3);
    LaunchAlerts::runModal({CustomUtil::localizedString(QStringLiteral("ALERT_Not_Mac")), QString(), {}});
    LaunchAlerts::terminate(0);
}

QList<int> LaunchSequence::toneKeys(const QStringList &fileNames)
{
    QList<int> keys;
    for (const QString &name : fileNames) {
        if (!name.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive))
            continue;
        bool ok = false;
        const int tone = name.left(name.size() - 4).toInt(&ok);
        if (ok && tone != 0)
            keys.append(tone);
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

void LaunchSequence::listTestTones()
{
    const QString folder = QStringLiteral(":/tones");
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.wav")}, QDir::Files);
    m_delegate->setTestTonesKey(toneKeys(files));
    if (!files.isEmpty())
        m_delegate->setTestTonesParentDirectory(folder);
}

qint32 LaunchSequence::intKey(const QString &key)
{
    quint32 value = 0;
    const QByteArray bytes = key.toLatin1();
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | quint8(i < bytes.size() ? bytes.at(i) : 0);
    return qint32(value);
}

LaunchSequence::SmcKeyLists LaunchSequence::smcKeyLists(const QStringList &keys,
                                                        const QHash<QString, QString> &names)
{
    SmcKeyLists lists;
    for (const QString &key : keys) {
        QVariantList *target = key.startsWith(QLatin1Char('T'))   ? &lists.temperature
                               : key.startsWith(QLatin1Char('V')) ? &lists.voltage
                               : key.startsWith(QLatin1Char('I')) ? &lists.current
                                                                  : nullptr;
        if (!target || !names.contains(key))
            continue;
        target->append(QVariantMap{{QStringLiteral("key"), key},
                                   {QStringLiteral("intKey"), intKey(key)},
                                   {QStringLiteral("keyDescription"), names.value(key)}});
    }
    return lists;
}

// The key scan on a worker. It stops part way, its reads failing at once, when it is dropped or
// the program is ending, so that neither waits for the rest of a scan nobody will read.
struct LaunchSequence::SmcScan
{
    std::unique_ptr<SMCSensors> sensors;
    QVariantMap values;
    std::unique_ptr<QThread> thread;
    std::atomic<bool> dropped{false};
    ~SmcScan()
    {
        dropped = true;
        if (thread)
            thread->wait();
    }
};

void LaunchSequence::startSmcScan()
{
    m_smcScan = std::make_unique<SmcScan>();
    SmcScan *scan = m_smcScan.get();
    // The controller is opened here, on the main thread, before any tool starts: opening it the
    // first time also opens its door for the programs the launch starts, and names it in the
    // environment they inherit, which no other thread may change while this one starts them.
    std::unique_ptr<SMCInterface> smc = SMCInterface::create();
    if (smc)
        smc->abandonWhen([scan] { return scan->dropped.load() || ProgramEnd::isEnding(); });
    // Each key's name is read once, for the cache; its value once, for the key lists.
    scan->thread.reset(QThread::create([scan, smc = std::move(smc)]() mutable {
        scan->sensors = std::make_unique<SMCSensors>(std::move(smc));
        scan->values = scan->sensors->cachedKeyValues();
    }));
    scan->thread->start();
}

QVariantMap LaunchSequence::finishSmcScan()
{
    if (!m_smcScan)
        return {};
    CustomUtil::waitTurningEvents(m_smcScan->thread.get());
    m_smcSensors = std::move(m_smcScan->sensors);
    // The scan's abandon check reads the scan, which goes now: the controller's later readers
    // are not abandoned.
    if (m_smcSensors)
        m_smcSensors->stopAbandonCheck();
    const QVariantMap values = std::move(m_smcScan->values);
    m_smcScan.reset();
    return values;
}

void LaunchSequence::buildSmcKeyLists()
{
    const QVariantMap values = finishSmcScan();
    log(QStringLiteral("SMC Info: %1").arg(QString::fromUtf8(QJsonDocument::fromVariant(values).toJson(QJsonDocument::Compact))), 0);
    const SmcKeyLists lists = smcKeyLists(values.keys(), m_keyDescriptions->smcKeyHumanReadableNames);
    m_delegate->setTemperatureKeys(lists.temperature);
    m_delegate->setVoltageKeys(lists.voltage);
    m_delegate->setCurrentKeys(lists.current);
}

std::optional<QVariantMap> LaunchSequence::bluetoothFromProfilerOutput(const QString &output)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(output.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QVariantList controllers = doc.object().toVariantMap().value(QStringLiteral("SPBluetoothDataType")).toList();
    if (controllers.isEmpty() || controllers.first().typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return controllers.first().toMap();
}

ShellTask LaunchSequence::bluetoothReportTask()
{
    return CustomUtil::shellTaskWithCommand(QStringLiteral("system_profiler -json SPBluetoothDataType"));
}

void LaunchSequence::getBluetoothInfoNew()
{
    const ShellTask task = bluetoothReportTask();
    log(task.arguments.last(), 1);
    // The report of a machine with paired devices runs to kilobytes and arrives in several reads:
    // only the whole output is one JSON document. The command gets at most 30 s; a report that
    // does not come in time counts as none, and the registry is asked instead.
    const CommandResult result = CustomUtil::collectOutputOfTask(task, CustomUtil::kToolTimeLimit, {});
    if (const auto dict = bluetoothFromProfilerOutput(result.output)) {
        m_delegate->setBluetoothDict(dict);
        log(QStringLiteral("BluetoothDict: %1").arg(QString::fromUtf8(QJsonDocument::fromVariant(*dict).toJson(QJsonDocument::Compact))), 1);
    }
}

void LaunchSequence::BluetoothInfo()
{
    log(QStringLiteral("BluetoothInfo"), 0);
    QList<platform::EntryId> services;
    const platform::Registry &registry = platform::registry();
    if (registry.matchingServices(platform::Matching::ofClass(QStringLiteral("IOBluetoothHCIController")), services)
        != platform::kIoReturnSuccess) {
        // The launch goes on without the controller's facts.
        log(QStringLiteral("IOBluetoothHCIController Not Found"), 3);
        return;
    }
    for (platform::EntryId service : services) {
        const std::optional<QVariantMap> properties = registry.properties(service);
        if (!properties)
            continue;
        m_delegate->setBluetoothDict(*properties);
        QVariantMap copy = *properties;
        AppDelegate::transformAllUnsupportedDataForJSON(copy);
        log(QStringLiteral("BluetoothDict: %1").arg(QString::fromUtf8(QJsonDocument::fromVariant(copy).toJson(QJsonDocument::Compact))), 0);
    }
}
