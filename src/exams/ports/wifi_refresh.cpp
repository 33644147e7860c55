#include "exams/ports/wifi_refresh.h"

#include "app/custom_util.h"
#include "exams/tool_answer.h"
#include "platform/host.h"
#include "platform/network.h"
#include "platform/wifi.h"
#include "service/quenvo_log_sender.h"

#include <QMetaObject>

namespace {

void log(const QString &text, uint level) { QuenvoLogSender::sharedInstance().addLog(text, level); }

QString orNull(const std::optional<QString> &text) { return text ? *text : QStringLiteral("(null)"); }

// The longest the system report may take; a report cut off there names no network.
constexpr double kReportTimeLimitSeconds = 60;

// The fallback reader of the current network's name: the system report, read to its end. Nothing
// when the tool gave no answer; a report without a current network gives an empty name.
std::optional<QString> runCommandForSSID()
{
    const QString tool = QString::fromLatin1(WifiRefresh::Change::kReportTool);
    const CommandResult result = CustomUtil::runProgram(tool, {QStringLiteral("SPAirPortDataType")}, kReportTimeLimitSeconds);
    if (!result.started) {
        log(QStringLiteral("%1 SPAirPortDataType could not be started: %2").arg(tool, result.errorOutput), 3);
        return std::nullopt;
    }
    if (result.timedOut) {
        log(QStringLiteral("%1 SPAirPortDataType took longer than %2 s").arg(tool).arg(kReportTimeLimitSeconds), 3);
        return std::nullopt;
    }
    if (!ToolAnswer::answered(result)) {
        log(QStringLiteral("%1 SPAirPortDataType gave no report (exit status %2)").arg(tool).arg(result.exitCode), 3);
        return std::nullopt;
    }
    const QString name = WifiRules::currentNetworkFromAirPortReport(result.output);
    log(name, 1);
    return name;
}

} // namespace

WifiRefresh::WifiRefresh(Handler handler, QObject *parent)
    : QObject(parent), m_handler(std::move(handler)), m_mailbox(std::make_shared<Mailbox>())
{
    m_mailbox->receiver = this;
}

WifiRefresh::~WifiRefresh()
{
    {
        std::lock_guard guard(m_mailbox->lock);
        m_mailbox->receiver = nullptr;
        m_mailbox->changes.clear();
    }
    // A worker may still wait for the system report or a host look-up; the screen (and the
    // program when it quits) does not wait for it. A worker holds its own share of the mailbox
    // and copies of its host and generation; beyond them it reaches only the log queue and the
    // platform interfaces, which live as long as the program. With the receiver cleared it posts
    // nothing more, and the calls it queued before are dropped with this object.
    for (Worker &worker : m_workers)
        if (worker.thread.joinable())
            worker.thread.detach();
}

void WifiRefresh::start(const QString &host)
{
    reapFinishedWorkers();
    const quint64 generation = ++m_generation;
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<Mailbox> mailbox = m_mailbox;
    m_workers.push_back({std::thread([mailbox, generation, host, done] {
                             run(mailbox, generation, host);
                             done->store(true);
                         }),
                         done});
}

void WifiRefresh::waitForWorkers()
{
    for (Worker &worker : m_workers)
        if (worker.thread.joinable())
            worker.thread.join();
    m_workers.clear();
}

void WifiRefresh::reapFinishedWorkers()
{
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
}

void WifiRefresh::post(Mailbox &mailbox, quint64 generation, const Change &change)
{
    std::lock_guard guard(mailbox.lock);
    if (!mailbox.receiver)
        return;
    mailbox.changes.emplace_back(generation, change);
    // By name: the queued call carries nothing of ours across the threads; the changes go through
    // the mailbox under its lock.
    QMetaObject::invokeMethod(mailbox.receiver, "deliverChanges", Qt::QueuedConnection);
}

void WifiRefresh::deliverChanges()
{
    std::deque<std::pair<quint64, Change>> changes;
    {
        std::lock_guard guard(m_mailbox->lock);
        changes.swap(m_mailbox->changes);
    }
    for (const auto &[generation, change] : changes)
        if (generation == m_generation && m_handler)
            m_handler(change);
}

void WifiRefresh::run(const std::shared_ptr<Mailbox> &mailbox, quint64 generation, const QString &host)
{
    const std::optional<platform::WifiInterfaceInfo> wifi = platform::wifi().defaultInterface();
    const platform::WifiInterfaceInfo info = wifi.value_or(platform::WifiInterfaceInfo{});

    Change listed;
    listed.kind = Change::Kind::networksListed;
    QString scanError;
    for (const platform::ScannedNetwork &network : platform::wifi().scanForNetworks(&scanError))
        if (network)
            listed.networks.append(*network);
    if (!scanError.isEmpty())
        log(QStringLiteral("scanForNetworks error: %1").arg(scanError), 3);

    std::optional<QString> connectedSSID;
    bool reportUnanswered = false;
    const bool interfaceGaveSsid = wifi && info.ssid.has_value();
    if (interfaceGaveSsid) {
        connectedSSID = info.ssid;
    } else if (wifi) {
        Change restart;
        restart.kind = Change::Kind::fallbackStarted;
        post(*mailbox, generation, restart);
        connectedSSID = runCommandForSSID();
        reportUnanswered = !connectedSSID;
        if (connectedSSID)
            listed.networks.append(*connectedSSID);
    }
    // Without a Wi-Fi interface there is no network for the system report to name: it is not read.
    listed.connectedSSID = connectedSSID.value_or(QString());
    post(*mailbox, generation, listed);

    log(QStringLiteral("getWiFiStatus"), 1);
    log(QStringLiteral("interfaceName: %1").arg(wifi ? info.interfaceName : QStringLiteral("(null)")), 1);
    log(QStringLiteral("wifi.ssid: %1").arg(orNull(info.ssid)), 1);
    log(QStringLiteral("powerOn: %1").arg(info.powerOn ? 1 : 0), 1);
    log(QStringLiteral("connectedSSID: %1").arg(orNull(connectedSSID)), 1);

    Change finished;
    finished.kind = Change::Kind::finished;
    if (!connectedSSID) {
        finished.reportUnanswered = reportUnanswered;
        post(*mailbox, generation, finished); // no name: no extras and no decision
        return;
    }

    Change named;
    named.kind = Change::Kind::nameFound;
    named.connectedSSID = *connectedSSID;
    post(*mailbox, generation, named);

    const std::optional<QList<platform::InterfaceAddress>> interfaces = platform::interfaceAddresses();
    Change measured;
    measured.kind = Change::Kind::measured;
    measured.measured = {*connectedSSID,
                         WifiRules::ipAddress(interfaces ? WifiRules::ipAddresses(*interfaces) : std::nullopt, true),
                         info.hardwareAddress,
                         info.transmitRate,
                         info.transmitPower,
                         info.rssi};
    post(*mailbox, generation, measured);

    finished.decided = true;
    finished.rssi = info.rssi;
    finished.verdict = WifiRules::verdictForSignal(*connectedSSID, info.rssi);
    if (finished.verdict == WifiRules::Verdict::checkHost) {
        const platform::ReachabilityAnswer answer = platform::reachabilityOfHost(host.toLatin1());
        log(QStringLiteral("SCNetworkReachabilityGetFlags result: %1 with flag: %2")
                .arg(answer.flagsRead ? 1 : 0)
                .arg(answer.flags),
            1);
        finished.hostReachable = WifiRules::hostReachable(answer, platform::osVersionAtLeast(10, 11));
    }
    post(*mailbox, generation, finished);
}
