#pragma once
// A fixture for the screens that play tones and listen: the screen fixture on a fresh simulated
// Mac, the sound clock and the program's timers in virtual time together, the bundled test tones
// as the run's tone list, and the notifications posted (by name) in `posted`. A derived fixture
// ends its screens before calling TearDown.
#include "app/custom_util.h"
#include "app/notification_center.h"
#include "exams/media/qk_listener.h"
#include "platform/computer_device_trials.h"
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

    // This computer's sound input, standing in for the Mac's microphone, missing or unopenable,
    // with headphones on the jack or not; and what the screen says of it.
    struct ComputerInputCase
    {
        platform::sim::ComputerDeviceTrial trial;
        quint32 output; // the output's data source
        QString notice;
    };
    static QList<ComputerInputCase> computerInputCases()
    {
        using platform::sim::ComputerDeviceTrial;
        const QString none = CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_SOUND_INPUT_COMPUTER_NONE"));
        const QString cannotOpen = CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_SOUND_INPUT_COMPUTER_CANNOT_OPEN"))
                                       .arg(QLatin1String(platform::sim::kTrialSoundInputName));
        QList<ComputerInputCase> cases;
        for (const quint32 output : {platform::kDataSourceInternalSpeaker, platform::kDataSourceHeadphones}) {
            cases.append({ComputerDeviceTrial::missing, output, none});
            cases.append({ComputerDeviceTrial::cannotOpen, output, cannotOpen});
        }
        return cases;
    }

    QStringList posted;
};
