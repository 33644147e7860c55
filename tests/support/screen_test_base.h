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
#include <QCoreApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTest>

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

// The ways an operator ends a sheet with one button: the button, Escape, or closing its window.
enum class SheetEnding { button, escape, windowClosed };
inline const char *sheetEndingName(SheetEnding how)
{
    return how == SheetEnding::button ? "button" : how == SheetEnding::escape ? "Escape" : "window closed";
}
inline void endSheetAsOperator(TestViewController &screen, SheetEnding how)
{
    QMessageBox *sheet = screen.attachedSheet();
    ASSERT_NE(sheet, nullptr);
    switch (how) {
    case SheetEnding::button: sheet->buttons().first()->click(); break;
    case SheetEnding::escape: QTest::keyClick(sheet, Qt::Key_Escape); break;
    case SheetEnding::windowClosed: sheet->close(); break;
    }
    ASSERT_EQ(screen.attachedSheet(), nullptr) << sheetEndingName(how) << " left the sheet up";
}

// A screen whose sheet, brought up by appearing under a running auto run, hands the run over to
// the next exam (two rows on from `examRow`) however the operator ends it; a sheet ended by
// leaving the page moves nothing, the run having gone elsewhere already.
inline void expectTheSheetMovesTheAutoRunOn(AppDelegate &delegate, TestViewController &screen, int examRow)
{
    const auto appearUnderAutoRun = [&] {
        if (screen.isShown())
            screen.viewWillDisappear();
        delegate.setSelectedRow(examRow);
        AutoRunControl::AutoRun()->setRunning(true);
        screen.viewWillAppear();
        screen.viewDidAppear();
    };
    for (SheetEnding how : {SheetEnding::button, SheetEnding::escape, SheetEnding::windowClosed}) {
        SCOPED_TRACE(sheetEndingName(how));
        appearUnderAutoRun();
        endSheetAsOperator(screen, how);
        QCoreApplication::processEvents();
        EXPECT_EQ(delegate.SelectedRow(), examRow + 2);
        AutoRunControl::AutoRun()->setRunning(false);
    }
    appearUnderAutoRun();
    ASSERT_NE(screen.attachedSheet(), nullptr);
    screen.viewWillDisappear();
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate.SelectedRow(), examRow) << "leaving the page";
    AutoRunControl::AutoRun()->setRunning(false);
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
