#pragma once
// A fixture for tests of single test screens: a shared AppDelegate, the auto run reset, virtual
// time, and a recorder that keeps the marks ("<key>:<mark>") instead of uploading them and, like
// the side list, writes them into checkKeys at the key's row.
#include "app/app_delegate.h"
#include "app/timer_seam.h"
#include "platform/sim_control.h"
#include "shell/auto_run_control.h"
#include "shell/test_view_controller.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QStringList>

#include <memory>

// Presses the button of the screen's open sheet that answers `response` (1000, 1001, ...).
inline void answerSheet(TestViewController &screen, int response)
{
    QMessageBox *sheet = screen.attachedSheet();
    ASSERT_NE(sheet, nullptr);
    for (QAbstractButton *button : sheet->buttons())
        if (button->property("sheetResponse").toInt() == response) {
            button->click();
            return;
        }
    FAIL() << "no button answers " << response;
}

class ScreenTestBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppDelegate::setShared(&delegate);
        AutoRunControl::AutoRun()->reset();
        TimeSeam::enableVirtualTime();
        TestViewController::setResultRecorder([this](const QString &key, int mark) {
            marks.append(key + ":" + QString::number(mark));
            QList<int> rows = delegate.checkKeys();
            const qsizetype row = delegate.allKeys().indexOf(key);
            if (row >= 0 && row < rows.size()) {
                rows[row] = mark;
                delegate.setCheckKeys(rows);
            }
        });
    }
    void TearDown() override
    {
        TestViewController::setResultRecorder({});
        TimeSeam::disableVirtualTime();
        AppDelegate::setShared(nullptr);
    }

    // Makes a compiled-in machine profile ("mbp15-intel-touchbar") the simulated Mac.
    static void useMachine(const char *profile)
    {
        QString error;
        ASSERT_TRUE(platform::sim::useProfile(QStringLiteral(":/machines/%1.json").arg(QLatin1String(profile)), &error))
            << error.toStdString();
    }
    // Shows a screen as the page host does.
    static void appear(TestViewController &screen)
    {
        screen.viewWillAppear();
        screen.viewDidAppear();
    }
    // Seconds of virtual time, one tick at a time.
    static void ticks(int seconds)
    {
        for (int i = 0; i < seconds; ++i)
            TimeSeam::advance(1000);
    }
    // Leaves a screen that is still shown, as a page change would, and drops it.
    template <class Screen>
    static void dropScreen(std::unique_ptr<Screen> &screen)
    {
        if (screen && screen->isShown())
            screen->viewWillDisappear();
        screen.reset();
    }

    AppDelegate delegate;
    QStringList marks;
};
