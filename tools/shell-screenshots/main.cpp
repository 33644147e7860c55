// Takes the README's pictures of an exam run: tessiv-shell-screenshots <output folder>
// writes side-list.png (the side list in the middle of an auto run), result-page.png (the
// result page with the service's report) and temperature-page.png (the temperature test under
// load, on the simulated Mac driven through its control interface). Run it under a display (xvfb-run) so that the report's
// web view is drawn.
#include "app/app_delegate.h"
#include "app/controll_center.h"
#include "app/launch_sequence.h"
#include "app/notification_center.h"
#include "exam_service.h"
#include "exams/power/temperature_view_controller.h"
#include "platform/sim_control.h"
#include "probes/smc_key_descriptions.h"
#include "probes/smc_sensors.h"
#include "shell/auto_run_control.h"
#include "shell/result_view_controller.h"
#include "shell/shell_alerts.h"
#include "shell/split_view_controller.h"
#include "shell/tab_view_controller.h"
#include "shell/test_view_controller.h"
#include "shell/top_view_controller.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextStream>

#include <atomic>
#include <cstdio>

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

int fail(const char *message)
{
    std::fprintf(stderr, "tessiv-shell-screenshots: %s\n", message);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (argc != 2)
        return fail("usage: tessiv-shell-screenshots <output folder>");
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.absolutePath()))
        return fail("cannot make the output folder");

    exam_service::ExamService service;
    service.start();
    QTemporaryDir temp;
    const QString caFile = temp.filePath(QStringLiteral("ca.pem"));
    service.writeCaFile(caFile.toStdString());
    const QByteArray base = QByteArray::fromStdString(service.baseUrl());
    qputenv("TESSIV_API_BASE", base);
    qputenv("TESSIV_LOGGER_BASE", base);
    qputenv("TESSIV_PORTAL_BASE", base);
    qputenv("TESSIV_CA_FILE", caFile.toLocal8Bit());

    AppDelegate delegate;
    AppDelegate::setShared(&delegate);
    QObject deviceInfo;
    deviceInfo.setProperty("sysModelID", QStringLiteral("MacBookPro18,3"));
    deviceInfo.setProperty("sysSerialNumber", QStringLiteral("C02FX1Q2MD6T"));
    deviceInfo.setProperty("ModelNameFromWeb", QStringLiteral("MacBook Pro (14-inch, 2021)"));
    delegate.setDeviceInfo(&deviceInfo);
    delegate.setExamToken(QStringLiteral("4f7c2a9e"));
    AutoRunControl::AutoRun()->reset();
    ControllCenter::shared().setLaunchValues();
    ShellAlerts::setAnswerer([](const ShellAlerts::Alert &) {});
    QVariantList rule;
    for (int code : {1001, 1002, 1019, 1024, 1025, 1026, 1003, 1013, 1004, 1005, 1006, 1014, 1012, 1018, 1008})
        rule.append(code);
    ControllCenter::shared().setExamItemsWith(
        QVariantMap{{QStringLiteral("EXAM_AUTO_ITEMS"), rule}, {QStringLiteral("EXAM_MANUAL_ITEMS"), QVariantList()}});

    SplitViewController window;
    window.setWindowTitle(QStringLiteral("Tessiv"));
    window.resize(1280, 800);
    window.show();
    pump(500);

    // An auto run through the first exams: passed, passed, failed, passed, then one under way.
    window.topBar()->AutoRunButtonPressed();
    pump(200);
    const bool verdicts[] = {true, true, false, true, true};
    for (bool pass : verdicts) {
        auto *screen = qobject_cast<TestViewController *>(window.pageHost()->currentPage());
        if (!screen)
            return fail("no test screen is shown");
        answerSheet(*screen);
        if (pass)
            screen->DoneButtonPressed();
        else
            screen->FailButtonPressed();
        pump(300);
    }
    if (!shoot(window).save(out.filePath(QStringLiteral("side-list.png"))))
        return fail("cannot write side-list.png");

    // The rest of the run, then the result page with the report. Screens that judge the
    // operator's own input (keys, touches) show no Pass button: each passes by its own verdict.
    for (int guard = 0; guard < 40; ++guard) {
        auto *screen = qobject_cast<TestViewController *>(window.pageHost()->currentPage());
        if (!screen)
            break;
        answerSheet(*screen);
        screen->DoneButtonPressed();
        pump(200);
    }
    auto *result = qobject_cast<ResultViewController *>(window.pageHost()->currentPage());
    if (!result) {
        QWidget *page = window.pageHost()->currentPage();
        return fail(QStringLiteral("the run did not end on the result page (it stands on %1)")
                        .arg(page ? QString::fromLatin1(page->metaObject()->className()) : QStringLiteral("no page"))
                        .toUtf8()
                        .constData());
    }
    if (!pumpUntil([result] { return result->isReportShown(); }, 30000))
        return fail("the report was not shown");
    pump(1500);
    if (!shoot(window).save(out.filePath(QStringLiteral("result-page.png"))))
        return fail("cannot write result-page.png");
    window.close();

    // The temperature test under way on the default (Intel) machine: the processor under load,
    // the temperature climbing in the chart as the test's load processes warm the machine. The
    // usage chart's host ticks are replaced by steady ones (light before Start, heavy after), so
    // the picture does not depend on what else the host does.
    std::atomic<bool> loaded{false};
    std::atomic<quint32> reads{0};
    platform::sim::setCpuTicksSource([&]() -> std::optional<platform::HostCpuLoadInfo> {
        const quint32 n = ++reads;
        const quint32 busy = loaded ? 70 : 12;
        return platform::HostCpuLoadInfo{n * busy, n * 3, n * (100 - busy), 0};
    });
    deviceInfo.setProperty("sysModelID", QStringLiteral("MacBookPro15,1"));
    deviceInfo.setProperty("sysProcessorName", QStringLiteral("Intel(R) Core(TM) i7-8850H CPU @ 2.60GHz"));
    delegate.setTemperatureKeys(LaunchSequence::smcKeyLists(SMCSensors().allValues().keys(),
                                                            SmcKeyDescriptions().smcKeyHumanReadableNames)
                                    .temperature);
    ControllCenter::shared().setExamItemsWith(
        QVariantMap{{QStringLiteral("EXAM_AUTO_ITEMS"), QVariantList{1016, 1015, 1014}},
                    {QStringLiteral("EXAM_MANUAL_ITEMS"), QVariantList()}});
    SplitViewController thermal;
    thermal.setWindowTitle(QStringLiteral("Tessiv"));
    thermal.resize(1280, 800);
    thermal.show();
    pump(500);
    auto *temperature = qobject_cast<TemperatureViewController *>(thermal.pageHost()->currentPage());
    if (!temperature)
        return fail("the temperature test is not shown");
    pump(12000); // the table, the charts and the usage settle at rest
    temperature->startButton()->click();
    loaded = true;
    pump(14000);
    if (!shoot(thermal).save(out.filePath(QStringLiteral("temperature-page.png"))))
        return fail("cannot write temperature-page.png");
    temperature->viewWillDisappear();
    platform::sim::setCpuTicksSource({});

    QTextStream(stdout) << "wrote side-list.png, result-page.png and temperature-page.png in "
                        << out.absolutePath() << Qt::endl;
    AppDelegate::setShared(nullptr);
    return 0;
}
