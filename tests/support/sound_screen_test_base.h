#pragma once
// A fixture for the screens that play tones and listen: the screen fixture on a fresh simulated
// Mac, the sound clock and the program's timers in virtual time together, the bundled test tones
// as the run's tone list, and the notifications posted (by name) in `posted`. A derived fixture
// ends its screens before calling TearDown.
#include "app/custom_util.h"
#include "app/notification_center.h"
#include "exams/media/qk_listener.h"
#include "platform/sim_control.h"
#include "support/screen_test_base.h"
#include "support/sound_clock.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QRegularExpression>

class SoundScreenTestBase : public ScreenTestBase
{
protected:
    // Whether a tone's label shows a level heard: a share of full scale with two decimals ("0.42"),
    // the number alone (its caption is a label of its own).
    static bool showsToneLevel(const QString &label)
    {
        static const QRegularExpression level(QStringLiteral("^(0\\.\\d\\d|1\\.00)$"));
        return level.match(label).hasMatch();
    }

    void SetUp() override
    {
        platform::sim::reset();
        ScreenTestBase::SetUp();
        NotificationCenter::defaultCenter().reset();
        QObject::connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, &delegate,
                         [this](const QString &name, const QVariantMap &) { posted.append(name); });
        soundclock::start();
        soundclock::useTones(delegate, QStringLiteral(":/tones"));
    }
    void TearDown() override
    {
        QKListener::sharedListener()->stop();
        QObject::disconnect(&NotificationCenter::defaultCenter(), nullptr, &delegate, nullptr);
        soundclock::finish();
        ScreenTestBase::TearDown();
        platform::sim::reset();
    }

    static void answer(TestViewController *screen, int response) { answerSheet(*screen, response); }

    QStringList posted;
};
