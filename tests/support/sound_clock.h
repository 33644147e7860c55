#pragma once
// Virtual time for tests with sound: the program's timers (the time seam) and the simulated Mac's
// sound clock move together, in small steps, so readings, tone ends and countdowns interleave as
// they would in real time.
#include "app/app_delegate.h"
#include "app/timer_seam.h"
#include "platform/sim_audio_control.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>

namespace soundclock {

inline void start()
{
    TimeSeam::enableVirtualTime();
    platform::sim::useVirtualAudioTime(true);
}

inline void finish()
{
    platform::sim::useVirtualAudioTime(false);
    TimeSeam::disableVirtualTime();
}

inline void advance(qint64 ms, qint64 step = 10)
{
    for (qint64 done = 0; done < ms; done += step) {
        platform::sim::advanceAudio(step);
        TimeSeam::advance(step);
        QCoreApplication::sendPostedEvents();
    }
}

// The RMS noise that puts a tone of `peak` (fraction of full scale) at `snrDb` at the microphone.
inline double noiseFor(double peak, double snrDb)
{
    return peak / 1.4142135623730951 / std::pow(10.0, snrDb / 20.0);
}

// The test tones of `folder` ("<number>.wav") as the run's tone list, ascending.
inline void useTones(AppDelegate &delegate, const QString &folder)
{
    QList<int> tones;
    for (const QString &name : QDir(folder).entryList({QStringLiteral("*.wav")}))
        if (const int t = name.chopped(4).toInt())
            tones.append(t);
    std::sort(tones.begin(), tones.end());
    delegate.setTestTonesKey(tones);
    delegate.setTestTonesParentDirectory(folder);
}

// Fills `folder` with the bundled tones each under another tone's name (none a multiple of the
// one it is named after) and makes it the run's tone list: every reading then names a tone of the
// list, but never the one playing.
inline bool useMisnamedTones(AppDelegate &delegate, const QString &folder)
{
    const QList<int> tones{500, 1000, 2000, 5000, 8000, 12000};
    for (qsizetype i = 0; i < tones.size(); ++i)
        if (!QFile::copy(QStringLiteral(":/tones/%1.wav").arg(tones[(i + 3) % tones.size()]),
                         QStringLiteral("%1/%2.wav").arg(folder).arg(tones[i])))
            return false;
    useTones(delegate, folder);
    return true;
}

} // namespace soundclock
