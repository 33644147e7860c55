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

#include <QStringList>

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
        ASSERT_TRUE(platform::sim::useProfile(QStringLiteral(":/machines/%1.json").arg(QLatin1String(profile))));
    }
    // The page host's showing of a screen.
    static void showScreen(TestViewController &screen)
    {
        screen.viewWillAppear();
        screen.viewDidAppear();
    }

    AppDelegate delegate;
    QStringList marks;
};
