// Pages that keep still: what a test screen shows for its test (the lock bar with Next, the
// instruction pictures, a sheet) never moves the picture the operator works on; a sheet hangs from
// the top of its window, framed, and follows the window; the fact the System Information sheet asks
// about sits between its question and its buttons.
#include "app/launch_sequence_alerts.h"
#include "exams/input/keyboard_view_controller.h"
#include "exams/input/touch_pad_view_controller.h"
#include "exams/ports/system_info_view_controller.h"
#include "support/machine_screen_test_base.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

class StillPages : public MachineScreenTestBase
{
protected:
    void SetUp() override
    {
        MachineScreenTestBase::SetUp();
        delegate.setAllKeys({"Keyboard", "separator", "TouchPad", "separator", "SystemInfo"});
        delegate.setCheckKeys({-1, -3, -1, -3, -1});
        deviceInfo.setProperty("sysSerialNumber", "C02STILL0001");
        AutoRunControl::AutoRun()->setStartSecond(15);
    }
    void TearDown() override
    {
        dropScreen(screen);
        window.reset();
        MachineScreenTestBase::TearDown();
    }

    // The screen as the window's whole content, the window shown at a known place.
    void showInWindow(std::unique_ptr<TestViewController> made)
    {
        screen = std::move(made);
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(screen.get());
        window->setGeometry(100, 80, 1100, 760);
        window->show();
        appear(*screen);
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            window->layout()->activate();
            screen->layout()->activate();
        }
    }
    // Where a widget is on the window, and its size.
    QRect placeOf(const QWidget *widget) const { return QRect(widget->mapTo(window.get(), QPoint(0, 0)), widget->size()); }

    std::unique_ptr<TestViewController> screen;
    std::unique_ptr<QWidget> window;
};

TEST_F(StillPages, ThePictureStaysPutWhileTheLockBarAndTheSheetComeAndGo)
{
    struct Case
    {
        const char *name;
        std::function<std::unique_ptr<TestViewController>()> make;
        std::function<const QWidget *(TestViewController &)> picture;
    };
    const Case cases[] = {
        {"keyboard", [] { return std::make_unique<KeyboardViewController>(); },
         [](TestViewController &s) -> const QWidget * { return static_cast<KeyboardViewController &>(s).shownPicture(); }},
        {"trackpad", [] { return std::make_unique<TouchPadViewController>(); },
         [](TestViewController &s) { return static_cast<TouchPadViewController &>(s).trackingView(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dropScreen(screen);
        showInWindow(c.make());
        const QWidget *picture = c.picture(*screen);
        const QRect idle = placeOf(picture);
        ASSERT_FALSE(idle.isEmpty());

        screen->startButtonPressed(); // the lock bar shows; the trackpad's sheet with its pictures
        settle();
        ASSERT_TRUE(screen->isTesting());
        EXPECT_EQ(placeOf(picture), idle) << "while testing";
        if (QMessageBox *sheet = screen->attachedSheet()) {
            sheet->buttons().first()->click();
            settle();
            EXPECT_EQ(placeOf(picture), idle) << "after the sheet";
        }
        screen->startButtonPressed(); // stops: the lock bar goes
        settle();
        ASSERT_FALSE(screen->isTesting());
        EXPECT_EQ(placeOf(picture), idle) << "after the test";
    }
}

TEST_F(StillPages, ASheetHangsFramedFromTheTopOfItsWindowAndFollowsIt)
{
    showInWindow(std::make_unique<TouchPadViewController>());
    screen->startButtonPressed();
    settle();
    QMessageBox *sheet = screen->attachedSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->isWindow());
    EXPECT_EQ(sheet->windowType(), Qt::Sheet);
    EXPECT_TRUE(sheet->windowFlags().testFlag(Qt::FramelessWindowHint)) << "no title bar of its own";

    const auto expectAttached = [&] {
        const QRect frame = window->geometry();
        EXPECT_EQ(sheet->geometry().top(), frame.top());
        EXPECT_LE(std::abs(sheet->geometry().center().x() - frame.center().x()), 1);
        EXPECT_LT(sheet->geometry().bottom(), frame.center().y()) << "over the top of the window, not the page's middle";
    };
    expectAttached();
    window->move(260, 140);
    settle();
    expectAttached();
    window->resize(1300, 800);
    settle();
    expectAttached();

    // Its own border, drawn round its edge and clear of its content.
    const QImage drawn = sheet->grab().toImage();
    const int middle = drawn.height() / 2;
    EXPECT_EQ(QColor(drawn.pixel(0, middle)), QColor(142, 142, 147));
    EXPECT_EQ(QColor(drawn.pixel(drawn.width() - 1, middle)), QColor(142, 142, 147));
    EXPECT_NE(QColor(drawn.pixel(4, middle)), QColor(142, 142, 147));

    // Still the sheet that holds the window's input and ends with the test.
    screen->viewWillDisappear();
    EXPECT_EQ(screen->attachedSheet(), nullptr);
}

TEST_F(StillPages, TheSystemInformationFactSitsAboveCorrectAndWrong)
{
    deviceInfo.setProperty("ModelNameFromWeb", "Mac mini (M2, 2023)");
    deviceInfo.setProperty("sysModelID", "Mac14,3");
    deviceInfo.setProperty("ProduceYear", 2023);
    deviceInfo.setProperty("ProduceWeek", 12);
    deviceInfo.setProperty("sysPhysicalMemory", "8");
    showInWindow(std::make_unique<SystemInfoViewController>());
    screen->startButtonPressed();
    settle();
    QMessageBox *sheet = screen->attachedSheet();
    ASSERT_NE(sheet, nullptr);
    const auto *fact = sheet->findChild<QLabel *>(QStringLiteral("factField"));
    const auto *buttons = sheet->findChild<QDialogButtonBox *>();
    ASSERT_NE(fact, nullptr);
    ASSERT_NE(buttons, nullptr);
    EXPECT_TRUE(fact->isVisible());
    EXPECT_EQ(fact->text(), "Mac mini (M2, 2023)");
    EXPECT_LE(fact->geometry().bottom(), buttons->geometry().top());
    const auto *question = sheet->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(question, nullptr);
    EXPECT_LE(question->geometry().bottom(), fact->geometry().top());
}

} // namespace
