#pragma once
// The pixel window's test, free of widgets: the white and the black stage, the circles the
// operator draws around faulty pixels, the verdict, and the display brightness the window raises
// and restores.
#include "platform/registry.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

class PixelTestStages
{
public:
    static constexpr double kCircleSize = 20.0;

    // 0 white, 1 black.
    int process() const { return m_process; }
    bool passed() const { return m_passed; }
    // The circles of the current stage as the origins of their 20 x 20 frames, in the order made.
    const QList<QPointF> &circles() const { return m_circles; }

    // A primary click at `at` (window coordinates): removes every circle whose centre lies less
    // than 10 points away; draws a new circle only when none was removed. True when it drew.
    bool primaryClick(QPointF at);

    // A secondary click. Outside full screen it only asks for full screen. In full screen it ends
    // the stage: the circles go, a stage with circles fails the test, and the white stage leads to
    // the black one, the black stage to the verdict.
    enum class Next { enterFullScreen, blackStage, finished };
    struct StageEnd
    {
        Next next = Next::enterFullScreen;
        QString logLine; // level 2; empty outside full screen
    };
    StageEnd secondaryClick(bool inFullScreen);

private:
    int m_process = 0;
    bool m_passed = true;
    QList<QPointF> m_circles;
};

// The main display's brightness through its display service ("IODisplayConnect" with the main
// display's vendor and product numbers). Failures go to standard error, as the test goes on at
// the brightness the display has.
class DisplayBrightness
{
public:
    // Reads the brightness (kept as the one to restore when the read succeeds), then sets `value`.
    void setBrightness(float value);
    // Sets the brightness read before, when one was read; otherwise leaves the display alone.
    void restore();
    std::optional<float> savedBrightness() const { return m_saved; }

private:
    std::optional<float> m_saved;
};

// The display service of the main display; nothing when no service matches.
std::optional<platform::EntryId> mainDisplayService();
