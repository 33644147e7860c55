#pragma once
// One refresh of the Wi-Fi test, on a thread of its own: it scans, finds the name of the current
// network (from the interface, else, when there is an interface, from the system report), reads
// the interface's address and measured facts, judges the signal and asks whether the public host
// is reachable. Every change it makes is handed to the main thread as a copy, in the order it was
// made; the worker shares no state with the screen. A newer refresh supersedes the older ones:
// their changes are dropped.
#include "exams/ports/wifi_rules.h"

#include <QObject>
#include <QStringList>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class WifiRefresh : public QObject
{
    Q_OBJECT
public:
    struct Change
    {
        enum class Kind {
            networksListed, // the scan's names (and the fallback name) for the table
            fallbackStarted, // the system report is being read: the countdown starts again
            nameFound,      // the current network's name, for its label
            measured,       // the facts for the measured extras
            finished,       // the decision (or none when no name was found)
        };
        // The tool that prints the system report read when the interface names no network.
        static constexpr const char *kReportTool = "system_profiler";
        Kind kind = Kind::networksListed;
        QStringList networks;
        QString connectedSSID;
        WifiRules::Measured measured;
        // finished: no decision (no name), or the verdict and, to check the host, whether it was
        // reached.
        bool decided = false;
        // finished without a decision: the system report was asked for the name and gave no answer.
        bool reportUnanswered = false;
        WifiRules::Verdict verdict = WifiRules::Verdict::checkHost;
        bool hostReachable = false;
        int rssi = 0;
    };
    using Handler = std::function<void(const Change &change)>;

    // `handler` runs on the main thread for each change of the newest refresh.
    explicit WifiRefresh(Handler handler, QObject *parent = nullptr);
    // Does not wait for the refreshes still running: they end on their own, unheard.
    ~WifiRefresh() override;

    // Starts a refresh on a new thread checking `host`; the ones running still finish, unheard.
    void start(const QString &host);
    // Blocks until every refresh thread has ended (the changes are delivered once the event loop
    // turns).
    void waitForWorkers();

public slots:
    void deliverChanges();

private:
    struct Mailbox
    {
        std::mutex lock;
        std::deque<std::pair<quint64, Change>> changes;
        WifiRefresh *receiver = nullptr;
    };
    struct Worker
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    static void run(const std::shared_ptr<Mailbox> &mailbox, quint64 generation, const QString &host);
    static void post(Mailbox &mailbox, quint64 generation, const Change &change);
    void reapFinishedWorkers();

    Handler m_handler;
    std::shared_ptr<Mailbox> m_mailbox;
    std::vector<Worker> m_workers;
    quint64 m_generation = 0;
};
