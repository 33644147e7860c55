// Takes the README's pictures of today's program: tessiv-shell-screenshots <output folder>
// launches the program on the default simulated Mac against an in-process local exam service,
// signs in and starts as the operator does, and writes side-list.png (the side list in the middle
// of the auto run of the exams the service hands out for that Mac), result-page.png (the result
// page with the service's report at the end of that run) and temperature-page.png (the run's
// temperature test taken again from the side list, under load). It finds the macOS tool
// stand-ins beside it in the build folder (tools/macos-tools). Run it under a display, so that
// the report's web view is drawn. The window is the program's own, its menu bar included, and
// fills the screen's usable area as the program's does (the Touch Bar strip's row below it kept
// free), so a 1460x1080 screen gives the 1460x1020 window that scripts/run shows beside the
// control panel: xvfb-run -a -s "-screen 0 1460x1080x24" build/tools/shell-screenshots/tessiv-shell-screenshots docs/images
#include "app/app_delegate.h"
#include "app/exam_item.h"
#include "app/launch_sequence.h"
#include "app/launch_sequence_alerts.h"
#include "exam_service.h"
#include "exams/power/temperature_view_controller.h"
#include "platform/sim_control.h"
#include "shell/overview_page_view_controller.h"
#include "shell/result_view_controller.h"
#include "shell/shell_alerts.h"
#include "shell/split_view_controller.h"
#include "shell/tab_view_controller.h"
#include "shell/table_view_controller.h"
#include "shell/test_view_controller.h"
#include "shell/top_view_controller.h"
#include "sign_in.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextStream>

#include <atomic>
#include <memory>
#include <cstdio>
#include <mutex>

namespace {

void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool pumpUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The window as it stands on the screen (the report's web view included).
QPixmap shoot(QWidget &window)
{
    pump(300);
    if (QScreen *screen = window.screen()) {
        const QPixmap shot = screen->grabWindow(window.winId());
        if (!shot.isNull())
            return shot;
    }
    return window.grab();
}

// Answers the screen's open sheet, if any, with its first button, as the operator would.
void answerSheet(TestViewController &screen)
{
    if (QMessageBox *sheet = screen.attachedSheet())
        for (QAbstractButton *button : sheet->buttons())
            if (button->property("sheetResponse").toInt() == 1000) {
                button->click();
                pump(100);
                return;
            }
}

int fail(const QString &message)
{
    std::fprintf(stderr, "tessiv-shell-screenshots: %s\n", qPrintable(message));
    return 1;
}

template <typename Page>
Page *shownPage(QMainWindow &window)
{
    return qobject_cast<Page *>(window.centralWidget());
}

QString pageName(QWidget *page)
{
    return page ? QString::fromLatin1(page->metaObject()->className()) : QStringLiteral("no page");
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (argc != 2)
        return fail(QStringLiteral("usage: tessiv-shell-screenshots <output folder>"));
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.absolutePath()))
        return fail(QStringLiteral("cannot make the output folder"));

    // The program as scripts/run starts it, on the default simulated Mac, without the control
    // panel (it is no part of the pictures).
    for (const char *name : {"TESSIV_MACHINE", "TESSIV_EDITION", "TESSIV_CONTROL_PANEL", "TESSIV_INPUT",
                             "TESSIV_SIM_CPU_LOAD"})
        qunsetenv(name);
    const QString tools = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../macos-tools"));
    if (!QFileInfo(tools).isDir())
        return fail(QStringLiteral("no macOS tool stand-ins at %1").arg(tools));
    qputenv("PATH", QFile::encodeName(tools) + ':' + qgetenv("PATH"));

    exam_service::ExamService service;
    service.start();
    QTemporaryDir temp;
    const QString caFile = temp.filePath(QStringLiteral("ca.pem"));
    service.writeCaFile(caFile.toStdString());
    const QByteArray base = QByteArray::fromStdString(service.baseUrl());
    for (const char *name : {"TESSIV_API_BASE", "TESSIV_LOGGER_BASE", "TESSIV_PORTAL_BASE", "TESSIV_PRODUCT_NAME_BASE"})
        qputenv(name, base);
    qputenv("TESSIV_WARRANTY_BASE", base + "warranty/");
    qputenv("TESSIV_HELP_URL", base + "help/");
    qputenv("TESSIV_CA_FILE", caFile.toLocal8Bit());
    // The code the service accepts (the settings file the program ships with).
    qputenv("TESSIV_ENTRANCE_CODE", QByteArray::fromStdString(exam_service::expectedEntranceCode()));

    // An alert of the launch or the sign-in stops the pictures: the program did not get as far.
    QString launchAlert;
    LaunchAlerts::setResponderForTesting([&launchAlert](const AlertSpec &alert) {
        launchAlert = alert.message + QStringLiteral(" / ") + alert.informative;
        return -1;
    });
    LaunchAlerts::setTerminatorForTesting([](int) {});
    ShellAlerts::setAnswerer([](const ShellAlerts::Alert &) {});

    AppDelegate delegate;
    const std::unique_ptr<QMainWindow> program(LaunchSequence::makeMainWindow());
    QMainWindow &window = *program;
    window.show();
    pump(300);
    if (LaunchSequence::applicationDidFinishLaunching(&delegate, {false, false}) != LaunchSequence::Outcome::LoginPosted)
        return fail(QStringLiteral("the launch did not reach the sign-in: %1").arg(launchAlert));
    if (!pumpUntil([&] { return shownPage<OverviewPageViewController>(window) || !launchAlert.isEmpty(); }, 30000)
        || !launchAlert.isEmpty())
        return fail(QStringLiteral("the sign-in did not lead to the overview page (it stands on %1) %2")
                        .arg(pageName(window.centralWidget()), launchAlert));
    shownPage<OverviewPageViewController>(window)->StartButtonPressed();
    if (!pumpUntil([&] { return shownPage<SplitViewController>(window) != nullptr; }, 10000))
        return fail(QStringLiteral("Start did not open the exams"));
    SplitViewController &split = *shownPage<SplitViewController>(window);
    TabViewController &host = *split.pageHost();
    pump(500);

    // An auto run through the exams ahead of the keyboard, all passed but the fan, then the
    // keyboard test under way.
    split.topBar()->AutoRunButtonPressed();
    pump(300);
    for (int guard = 0; guard < 20; ++guard) {
        auto *screen = qobject_cast<TestViewController *>(host.currentPage());
        if (!screen)
            return fail(QStringLiteral("no test screen is shown (the run stands on %1)").arg(pageName(host.currentPage())));
        if (screen->pageIdentifier() == ExamItem::keyboard()->key())
            break;
        answerSheet(*screen);
        if (screen->pageIdentifier() == ExamItem::fan()->key())
            screen->FailButtonPressed();
        else
            screen->DoneButtonPressed();
        pumpUntil([&] { return host.currentPage() != screen; }, 5000);
        pump(300);
    }
    // The screen under way shows its own page, its hint sheet answered.
    if (auto *screen = qobject_cast<TestViewController *>(host.currentPage()))
        answerSheet(*screen);
    pump(1000);
    if (!shoot(window).save(out.filePath(QStringLiteral("side-list.png"))))
        return fail(QStringLiteral("cannot write side-list.png"));

    // The rest of the run, then the result page with the report. Screens that judge the
    // operator's own input (keys, touches) show no Pass button: each passes by its own verdict.
    for (int guard = 0; guard < 60; ++guard) {
        auto *screen = qobject_cast<TestViewController *>(host.currentPage());
        if (!screen)
            break;
        answerSheet(*screen);
        screen->DoneButtonPressed();
        pumpUntil([&] { return host.currentPage() != screen; }, 5000);
        pump(200);
    }
    auto *result = qobject_cast<ResultViewController *>(host.currentPage());
    if (!result)
        return fail(QStringLiteral("the run did not end on the result page (it stands on %1)").arg(pageName(host.currentPage())));
    if (!pumpUntil([result] { return result->isReportShown(); }, 30000))
        return fail(QStringLiteral("the report was not shown"));
    pump(1500);
    if (!shoot(window).save(out.filePath(QStringLiteral("result-page.png"))))
        return fail(QStringLiteral("cannot write result-page.png"));

    // The run's temperature test taken again from the side list: the processor under load, the
    // temperature climbing in the chart as the test's load processes warm the machine. The usage
    // chart's host ticks are replaced by steady ones (light before Start, heavy after), so the
    // picture does not depend on what else the host does.
    // Each reading adds one step of ticks to running totals, so a span across Start counts
    // both kinds of step.
    std::atomic<bool> loaded{false};
    std::mutex ticksMutex;
    platform::HostCpuLoadInfo ticks{0, 0, 0, 0};
    platform::sim::setCpuTicksSource([&]() -> std::optional<platform::HostCpuLoadInfo> {
        const quint32 busy = loaded ? 70 : 12;
        const std::lock_guard lock(ticksMutex);
        ticks.user += busy;
        ticks.system += 3;
        ticks.idle += 100 - busy;
        return ticks;
    });
    QListWidget *list = split.sideList()->menuTable();
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->data(TableViewController::RowKeyRole).toString() == ExamItem::temperature()->key())
            list->setCurrentRow(row);
    auto *temperature = qobject_cast<TemperatureViewController *>(host.currentPage());
    if (!pumpUntil([&] { return (temperature = qobject_cast<TemperatureViewController *>(host.currentPage())); }, 5000))
        return fail(QStringLiteral("the temperature test is not shown (the page host shows %1)").arg(pageName(host.currentPage())));
    pump(12000); // the table, the charts and the usage settle at rest
    temperature->startButton()->click();
    loaded = true;
    // Taken as the test passes, the climb at the charts' right end.
    if (!pumpUntil([&] { return temperature->isTesting(); }, 5000)
        || !pumpUntil([&] { return !temperature->isTesting(); }, 70000))
        return fail(QStringLiteral("the temperature test did not run to its end"));
    pump(700);
    if (!shoot(window).save(out.filePath(QStringLiteral("temperature-page.png"))))
        return fail(QStringLiteral("cannot write temperature-page.png"));
    temperature->viewWillDisappear();
    platform::sim::setCpuTicksSource({});

    QTextStream(stdout) << "wrote side-list.png, result-page.png and temperature-page.png in "
                        << out.absolutePath() << Qt::endl;
    window.close();
    AppDelegate::setShared(nullptr);
    return 0;
}
