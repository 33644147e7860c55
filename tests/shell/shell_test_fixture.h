#pragma once
// A run of the exam shell against the local exam service: a fresh application state for one
// machine, the run built from an exam rule, alerts answered at once and counted, virtual time for
// the countdowns, and the browser replaced by a recorder of the addresses it is asked to open.
#include "app/app_delegate.h"
#include "app/controll_center.h"
#include "app/exam_item.h"
#include "app/notification_center.h"
#include "app/timer_seam.h"
#include "platform/sim_control.h"
#include "service/custom_api.h"
#include "shell/auto_run_control.h"
#include "shell/exam_run_rules.h"
#include "shell/page_view_controller.h"
#include "shell/shell_alerts.h"
#include "shell/split_view_controller.h"
#include "shell/tab_view_controller.h"
#include "shell/test_view_controller.h"
#include "support/browser_recorder.h"
#include "support/exam_service_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QUrl>
#include <QVariantMap>

#include <memory>

struct MachineUnderTest
{
    QString modelID;
    QString modelNameFromWeb;
    QString serial;
};

inline MachineUnderTest notebookMachine()
{
    return {QStringLiteral("MacBookPro18,3"), QStringLiteral("MacBook Pro (14-inch, 2021)"),
            QStringLiteral("C02NOTEBOOK1")};
}

inline MachineUnderTest desktopMachine()
{
    return {QStringLiteral("Macmini9,1"), QStringLiteral("Mac mini (M1, 2020)"), QStringLiteral("C07DESKTOP1")};
}

class ShellRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_service = std::make_unique<ExamServiceFixture>();
        m_previous = AppDelegate::shared();
        m_delegate = std::make_unique<AppDelegate>();
        AppDelegate::setShared(m_delegate.get());
        m_deviceInfo = std::make_unique<QObject>();
        m_delegate->setDeviceInfo(m_deviceInfo.get());
        m_delegate->setExamToken(QStringLiteral("token-123"));
        NotificationCenter::defaultCenter().reset();
        AutoRunControl::AutoRun()->reset();
        ControllCenter::shared().setLaunchValues();
        TimeSeam::enableVirtualTime();
        ShellAlerts::setAnswerer([this](const ShellAlerts::Alert &alert) { alerts.append(alert); });
        // The operator judges every screen of these runs. The Wi-Fi screen judges by itself when
        // it finds the current network's name: here the Mac has no Wi-Fi interface and the
        // system report cannot be read (the tool stand-ins are not on PATH), so it finds none.
        platform::sim::setWifi(std::nullopt);
        // The camera passes by itself when it sees a face or a code, on its own thread and at
        // its own pace: here it films an empty scene, so it is judged like every other screen.
        platform::sim::setCameraScene(QStringLiteral("blank"));
        m_path = qgetenv("PATH");
        QList<QByteArray> parts = m_path.split(':');
        parts.removeIf([](const QByteArray &dir) { return dir.contains("macos-tools"); });
        qputenv("PATH", parts.join(':'));
    }

    void TearDown() override
    {
        qputenv("PATH", m_path);
        platform::sim::reset();
        ShellAlerts::setAnswerer({});
        TimeSeam::disableVirtualTime();
        NotificationCenter::defaultCenter().reset();
        AutoRunControl::AutoRun()->reset();
        AppDelegate::setShared(m_previous);
        m_delegate.reset();
        m_deviceInfo.reset();
        m_service.reset();
    }

    // The machine and the run the service's exam rule gives it.
    void startRun(const MachineUnderTest &machine, const QList<int> &autoItems)
    {
        m_deviceInfo->setProperty("sysModelID", machine.modelID);
        m_deviceInfo->setProperty("sysSerialNumber", machine.serial);
        m_deviceInfo->setProperty("ModelNameFromWeb", machine.modelNameFromWeb);
        QVariantList codes;
        for (int c : autoItems)
            codes.append(c);
        // The sign-in's model facts: two USB-C ports to test.
        m_delegate->setMacBookInfoDict({{QStringLiteral("USB_TYPEA"), 0}, {QStringLiteral("USB_TYPEC"), 2}});
        ControllCenter::shared().setExamItemsWith(
            QVariantMap{{QStringLiteral("EXAM_AUTO_ITEMS"), codes}, {QStringLiteral("EXAM_MANUAL_ITEMS"), QVariantList()}});
    }

    // The exam rows of the side list, in order.
    QStringList examRows()
    {
        QStringList rows;
        for (const QString &key : delegate().allKeys())
            if (ExamRunRules::sideRowKind(key) == ExamRunRules::SideRowKind::exam)
                rows.append(key);
        return rows;
    }

    static TestViewController *currentScreen(SplitViewController &split)
    {
        return qobject_cast<TestViewController *>(split.pageHost()->currentPage());
    }

    exam_service::ExamService &service() { return m_service->service(); }
    ExamServiceFixture &serviceFixture() { return *m_service; }
    AppDelegate &delegate() { return *m_delegate; }

    // Single results (one item) the service received, as (code, mark), in arrival order.
    QList<QPair<qint64, int>> singleResults()
    {
        QList<QPair<qint64, int>> out;
        for (const auto &r : service().requestsTo(exam_service::kPathExamUpdate)) {
            const auto &items = r.body.value("EXAM_ITEMS", nlohmann::json::array());
            if (items.is_array() && items.size() == 1)
                out.append({std::stoll(items[0].value("ITEM_ID", std::string("0"))),
                            std::stoi(items[0].value("RESULT", std::string("0")))});
        }
        return out;
    }

    // Waits until the service has received `count` requests to `path` and the program has handled
    // every reply (no request of the layer still open).
    bool waitForRequests(const char *path, size_t count)
    {
        return m_service->waitForRequests(path, count) && settle();
    }

    // Shows the main split view at the window's size: its first page is shown before it has
    // appeared, and the work of its appearance is let settle.
    static void open(SplitViewController &split)
    {
        split.resize(1200, 800);
        split.viewWillAppear();
        EXPECT_TRUE(waitForPage(split)) << "the first page was not shown";
        split.viewDidAppear();
        settle();
    }

    // The host switches pages on a later turn of the event loop than the request: these run the
    // event loop until it shows the page TabNumber names (a valid one), or the page `identifier`.
    static bool waitForPage(SplitViewController &split)
    {
        return waitUntil([&split] {
            return AppDelegate::shared() && split.pageHost()->selectedIndex() == AppDelegate::shared()->TabNumber().value_or(-1);
        });
    }
    static bool shows(SplitViewController &split, const QString &identifier)
    {
        return waitUntil([&] { return shownPage(split) == identifier; });
    }

    // The identifier of the page the host shows; empty when it shows none.
    static QString shownPage(SplitViewController &split)
    {
        auto *page = qobject_cast<PageViewController *>(split.pageHost()->currentPage());
        return page ? page->pageIdentifier() : QString();
    }

    // Lets queued work and replies in flight arrive: a while before checks that something did not
    // happen. What a check expects to have happened is waited for (waitUntil, waitForPage).
    static bool settle(int ms = 150)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return true;
    }

    QList<ShellAlerts::Alert> alerts;
    BrowserRecorder browser;

private:
    std::unique_ptr<ExamServiceFixture> m_service;
    std::unique_ptr<AppDelegate> m_delegate;
    QByteArray m_path;
    std::unique_ptr<QObject> m_deviceInfo;
    AppDelegate *m_previous = nullptr;
};
