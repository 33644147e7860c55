// The mouse as the Mac's trackpad on a real X server (Xvfb), with real input on and real pointer
// events (xdotool, through the XTest extension): a drag with the left button held, swept over the
// trackpad test's picture of the pad, passes the trackpad test; a run of the horizontal wheel's
// notches is one two-finger swipe to the next exam (or to the previous exam's page). Each test runs this
// executable again on an X server of its own; an X server that cannot start fails it.
#include "exams/exam_screen_frame.h"
#include "exams/input/touch_pad_view_controller.h"

#include "app/notification_center.h"
#include "platform/sim_control.h"
#include "shell/tab_view_controller.h"
#include "support/exam_service_fixture.h"
#include "support/screen_test_base.h"
#include "support/xvfb_child.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

namespace sim = platform::sim;

const char *kMarkerVariable = "TESSIV_REAL_POINTER_XVFB_MARKER";

QString number(int n) { return QString::number(n); }

// The half that runs on the X server: a screen shown as a window of its own, real input on.
class RealPointerOnTheServer : public ScreenTestBase
{
protected:
    void SetUp() override
    {
        ScreenTestBase::SetUp();
        m_marker = qEnvironmentVariable(kMarkerVariable);
        if (m_marker.isEmpty())
            return;
        QFile(m_marker).open(QIODevice::WriteOnly);
        useMachine("mbp15-intel-touchbar");
        sim::setRealInput(true);
        NotificationCenter::defaultCenter().reset();
        NotificationCenter::defaultCenter().addObserver(&m_observer, "SelectedRowUpdated",
                                                        [this](const QVariantMap &) { ++rowPosts; });
        NotificationCenter::defaultCenter().addObserver(&m_observer, "tabUpdated",
                                                        [this](const QVariantMap &) { ++tabPosts; });
    }
    void TearDown() override
    {
        if (!m_marker.isEmpty()) {
            NotificationCenter::defaultCenter().reset();
            sim::trackpadLiftAll();
            sim::setRealInput(std::nullopt);
        }
        ScreenTestBase::TearDown();
    }
    bool onServer() const { return !m_marker.isEmpty(); }
    static void showOnTheServer(TestViewController &screen)
    {
        screen.resize(900, 700);
        screen.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
        appear(screen);
    }

    int rowPosts = 0;
    int tabPosts = 0;

private:
    QString m_marker;
    QObject m_observer;
};

TEST_F(RealPointerOnTheServer, DragOverTheTrackpadPicture)
{
    if (!onServer())
        GTEST_SKIP() << "runs only under RealPointerOnX.ADragOverTheTrackpadPicturePassesTheTrackpadTest";
    delegate.setAllKeys({"Keyboard", "separator", "TouchPad", "separator", "LeftClick"});
    delegate.setCheckKeys({-1, -3, -1, -3, -1});
    TouchPadViewController screen;
    showOnTheServer(screen);
    screen.startButtonPressed();
    ASSERT_NE(screen.attachedSheet(), nullptr);
    screen.attachedSheet()->buttons().first()->click();
    ASSERT_TRUE(screen.countsTouches());

    auto *picture = screen.findChild<QWidget *>("trackingView");
    ASSERT_NE(picture, nullptr);
    // The instruction pictures have gone: the grid takes its place before it is aimed at.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QPoint origin = picture->mapToGlobal(QPoint(0, 0));
    const int w = picture->width(), h = picture->height();
    // Pressed at the picture's top-left corner, swept back and forth along five bands, let go.
    // Each move is taken as it comes, however busy the machine (no merging of queued moves).
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    QStringList arguments{QStringLiteral("mousemove"), number(origin.x() + 2), number(origin.y() + 2),
                          QStringLiteral("mousedown"), QStringLiteral("1")};
    for (int band = 0; band < 5; ++band) {
        const int y = origin.y() + h * (2 * band + 1) / 10;
        for (int step = 0; step <= 24; ++step) {
            const int x = origin.x() + 2 + (band % 2 == 0 ? step : 24 - step) * (w - 4) / 24;
            arguments << QStringLiteral("mousemove") << number(x) << number(y) << QStringLiteral("sleep")
                      << QStringLiteral("0.01");
        }
    }
    arguments << QStringLiteral("mouseup") << QStringLiteral("1");
    QString why;
    ASSERT_TRUE(runXdotool(arguments, &why)) << why.toStdString();
    EXPECT_TRUE(waitUntil([&] { return marks.contains(QStringLiteral("TouchPad:1")); }))
        << "touched " << screen.areaArray().size() << " of 25 cells";
    EXPECT_TRUE(waitUntil([&] { return sim::trackpadTouches().isEmpty(); })) << "the release lifts the finger";
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, true);
    screen.viewWillDisappear();
}

TEST_F(RealPointerOnTheServer, HorizontalWheel)
{
    if (!onServer())
        GTEST_SKIP() << "runs only under RealPointerOnX.TheHorizontalWheelSwipesBetweenExams";
    delegate.setAllKeys({"Keyboard", "separator", "LeftClick", "separator", "RightClick", "separator", "TouchPad"});
    delegate.setCheckKeys({-1, -3, -1, -3, -1, -3, -1});
    ExamScreenFrame screen(QStringLiteral("LeftClick"), QStringLiteral("Left click"));
    showOnTheServer(screen);
    ASSERT_EQ(delegate.SelectedRow(), 2);
    const QPoint middle = screen.mapToGlobal(QPoint(screen.width() / 2, screen.height() / 2));
    QString why;
    ASSERT_TRUE(runXdotool({QStringLiteral("mousemove"), number(middle.x()), number(middle.y())}, &why)) << why.toStdString();

    // Three notches to the right: one swipe to the next exam.
    rowPosts = 0;
    ASSERT_TRUE(runXdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("3"),
                         QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("7")},
                        &why))
        << why.toStdString();
    EXPECT_TRUE(waitUntil([&] { return delegate.SelectedRow() == 4; })) << "row " << delegate.SelectedRow().value_or(-1);
    EXPECT_TRUE(waitUntil([&] { return sim::trackpadTouches().isEmpty() && rowPosts > 0; }));
    EXPECT_EQ(rowPosts, 1) << "a run of notches moves once";

    // One notch to the left: the previous exam's page.
    ASSERT_TRUE(runXdotool({QStringLiteral("click"), QStringLiteral("6")}, &why)) << why.toStdString();
    EXPECT_TRUE(waitUntil([&] { return tabPosts == 1; }));
    EXPECT_EQ(delegate.TabNumber(), TabViewController::getTabNumWithTableRowNew(0));
    screen.viewWillDisappear();
}

void runOnTheServer(const char *serverHalf)
{
    for (const char *tool : {"Xvfb", "xdotool"})
        ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) << tool << " is not installed";
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("started"));
    const XvfbChild child = runTestUnderXvfb(QStringLiteral("RealPointerOnTheServer.") + QLatin1String(serverHalf),
                                             kMarkerVariable, marker, 120000);
    ASSERT_TRUE(child.serverError.isEmpty()) << child.serverError.toStdString();
    ASSERT_TRUE(child.finished) << "the run under Xvfb did not end";
    ASSERT_TRUE(QFile::exists(marker)) << child.output.toStdString();
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
}

TEST(RealPointerOnX, ADragOverTheTrackpadPicturePassesTheTrackpadTest)
{
    if (!qEnvironmentVariable(kMarkerVariable).isEmpty())
        GTEST_SKIP() << "the half on the server runs alone";
    runOnTheServer("DragOverTheTrackpadPicture");
}

TEST(RealPointerOnX, TheHorizontalWheelSwipesBetweenExams)
{
    if (!qEnvironmentVariable(kMarkerVariable).isEmpty())
        GTEST_SKIP() << "the half on the server runs alone";
    runOnTheServer("HorizontalWheel");
}

} // namespace
