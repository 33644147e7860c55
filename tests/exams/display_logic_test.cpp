// The display exam's decisions: the secondary-click hints, the pixel window's stages and circles,
// and the brightness it raises and restores.
#include "exams/media/display_hints.h"
#include "exams/media/pixel_test.h"

#include "platform/screens.h"
#include "platform/sim_control.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cstdio>

// A MacBook model ID gives a hint by its secondary-click value: 0 two fingers, 1 left corner, 2
// right corner, and the double 2.0 counts as 2; value 3, no value or the string "1" give the
// assistant hint, as do the iMac19,1 and Mac14,2 IDs even for 0 and 1.
TEST(DisplayHintTable, ByModelAndSecondaryClickSetting)
{
    struct Case
    {
        const char *model;
        QVariant value;
        const char *key;
    };
    const Case cases[] = {
        {"MacBookPro15,1", 0, "LOCALIZE_EXAM_DISPLAY_HINT_TWO_FINGERS"},
        {"MacBookAir10,1", 1, "LOCALIZE_EXAM_DISPLAY_HINT_LEFT_CORNER"},
        {"MacBook10,1", 2, "LOCALIZE_EXAM_DISPLAY_HINT_RIGHT_CORNER"},
        {"MacBookPro18,3", 2.0, "LOCALIZE_EXAM_DISPLAY_HINT_RIGHT_CORNER"},
        {"MacBookPro18,3", 3, "LOCALIZE_EXAM_DISPLAY_HINT_ASSISTANT"},
        {"MacBookPro18,3", QVariant(), "LOCALIZE_EXAM_DISPLAY_HINT_ASSISTANT"},
        {"MacBookPro18,3", QStringLiteral("1"), "LOCALIZE_EXAM_DISPLAY_HINT_ASSISTANT"},
        {"iMac19,1", 0, "LOCALIZE_EXAM_DISPLAY_HINT_ASSISTANT"},
        {"Mac14,2", 1, "LOCALIZE_EXAM_DISPLAY_HINT_ASSISTANT"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DisplayHints::hintKey(QString::fromLatin1(c.model), c.value), QString::fromLatin1(c.key))
            << c.model << " " << c.value.toString().toStdString();

    // The auto-run sheet: the corner hints are informative text under an empty message.
    EXPECT_EQ(DisplayHints::autoRunSheet(QStringLiteral("LOCALIZE_EXAM_DISPLAY_HINT_TWO_FINGERS")).messageKey,
              QStringLiteral("LOCALIZE_EXAM_DISPLAY_HINT_TWO_FINGERS"));
    // The assistant hint has no informative text; the two-finger hint is the message itself.
    EXPECT_EQ(DisplayHints::autoRunSheet(QStringLiteral("LOCALIZE_EXAM_DISPLAY_HINT_ASSISTANT")).informativeKey, QString());
    const auto corner = DisplayHints::autoRunSheet(QStringLiteral("LOCALIZE_EXAM_DISPLAY_HINT_LEFT_CORNER"));
    EXPECT_EQ(corner.messageKey, QString());
    EXPECT_EQ(corner.informativeKey, QStringLiteral("LOCALIZE_EXAM_DISPLAY_HINT_LEFT_CORNER"));
}

// A second click less than 10 points from a circle's click removes it: 9.9 away or (6, 7.9) away,
// about 9.92, removes; exactly 10, as with (6, 8), draws a new circle.
TEST(PixelStages, ClickDistanceDecidesBetweenRemovingAndDrawing)
{
    // A circle drawn by a click at (100, 100) has its centre there.
    struct Case
    {
        QPointF click;
        bool draws;
    };
    const Case cases[] = {
        {{100, 100}, false},   {{109.9, 100}, false}, {{100, 90.1}, false}, {{106, 107.9}, false},
        {{110, 100}, true},    {{100, 90}, true},     {{106, 108}, true},   {{130, 130}, true},
    };
    for (const Case &c : cases) {
        PixelTestStages stages;
        ASSERT_TRUE(stages.primaryClick({100, 100}));
        // The stored point is the click moved 10 back on each axis, so (100, 100) is kept as (90,
        // 90).
        EXPECT_EQ(stages.circles(), QList<QPointF>{QPointF(90, 90)});
        EXPECT_EQ(stages.primaryClick(c.click), c.draws) << c.click.x() << "," << c.click.y();
        EXPECT_EQ(stages.circles().size(), c.draws ? 2 : 0);
    }

    // One click removes every circle in reach, and draws nothing then.
    PixelTestStages stages;
    stages.primaryClick({100, 100});
    stages.primaryClick({112, 100});
    stages.primaryClick({300, 300});
    // (106, 100) is 6 from both (100, 100) and (112, 100), so both go and (300, 300), kept as
    // (290, 290), stays.
    EXPECT_FALSE(stages.primaryClick({106, 100}));
    EXPECT_EQ(stages.circles(), QList<QPointF>{QPointF(290, 290)});
    // Circles sit on whole points.
    stages.primaryClick({50.4, 60.6});
    EXPECT_EQ(stages.circles().last(), QPointF(40, 51));
}

TEST(PixelStages, StagesAndVerdict)
{
    using Next = PixelTestStages::Next;
    {
        PixelTestStages clean;
        // Outside full screen a secondary click ends nothing.
        EXPECT_EQ(clean.secondaryClick(false).next, Next::enterFullScreen);
        EXPECT_EQ(clean.process(), 0);
        const auto white = clean.secondaryClick(true);
        EXPECT_EQ(white.next, Next::blackStage);
        EXPECT_EQ(white.logLine, QStringLiteral("No black pixel circled"));
        const auto black = clean.secondaryClick(true);
        EXPECT_EQ(black.next, Next::finished);
        EXPECT_EQ(black.logLine, QStringLiteral("No white pixel circled"));
        EXPECT_TRUE(clean.passed());
    }
    {
        PixelTestStages faulty;
        faulty.primaryClick({10, 10});
        faulty.primaryClick({500, 10});
        const auto white = faulty.secondaryClick(true);
        EXPECT_EQ(white.next, Next::blackStage);
        // Ending the white stage logs how many circles it held and clears them for the black
        // stage.
        EXPECT_EQ(white.logLine, QStringLiteral("black pixel circled: 2"));
        EXPECT_TRUE(faulty.circles().isEmpty());
        const auto black = faulty.secondaryClick(true);
        EXPECT_EQ(black.next, Next::finished);
        EXPECT_EQ(black.logLine, QStringLiteral("No white pixel circled"));
        // Circles in either stage fail the test.
        EXPECT_FALSE(faulty.passed());
    }
    {
        // Circles removed again leave the stage clean.
        PixelTestStages undone;
        // Moves straight to the black stage so the circle drawn and removed below belongs to it.
        undone.secondaryClick(true);
        undone.primaryClick({10, 10});
        undone.primaryClick({10, 10});
        EXPECT_EQ(undone.secondaryClick(true).logLine, QStringLiteral("No white pixel circled"));
        EXPECT_TRUE(undone.passed());
    }
}

class Brightness : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The Intel profile has a display service, so brightness can be read and set.
        ASSERT_TRUE(platform::sim::useProfile(QStringLiteral(":/machines/mbp15-intel-touchbar.json")));
        main = platform::screens().mainScreen()->displayID;
    }
    void TearDown() override
    {
        // Restores the default profile and clears TESSIV_MACHINE, since one test below switches to
        // a machine without a display service.
        platform::sim::useProfile(QStringLiteral(":/machines/mbp15-intel-touchbar.json"));
        qunsetenv("TESSIV_MACHINE");
    }
    quint32 main = 0;
};

TEST_F(Brightness, RaisedThenRestoredToTheLevelRead)
{
    ASSERT_TRUE(mainDisplayService());
    DisplayBrightness brightness;
    brightness.setBrightness(1.0f);
    EXPECT_EQ(platform::sim::screenBrightness(main), 1.0);
    // setBrightness reads the current level, 0.75 in this profile, before writing 1.0.
    EXPECT_FLOAT_EQ(*brightness.savedBrightness(), 0.75f);
    brightness.restore();
    EXPECT_FLOAT_EQ(float(*platform::sim::screenBrightness(main)), 0.75f);
    // One write to raise and one to restore.
    ASSERT_EQ(platform::sim::brightnessWriteLog().size(), 2);
}

TEST_F(Brightness, AnUnreadLevelIsNeverRestored)
{
    // The brightness read fails, so there is no saved level.
    platform::sim::injectFailure(QStringLiteral("display.brightness.get"));
    DisplayBrightness brightness;
    brightness.setBrightness(1.0f);
    EXPECT_FALSE(brightness.savedBrightness());
    EXPECT_EQ(platform::sim::screenBrightness(main), 1.0);
    brightness.restore();
    // The raise is still written, but restore writes nothing without a saved level.
    EXPECT_EQ(platform::sim::brightnessWriteLog().size(), 1);

    // Without a display service (Apple silicon) nothing is read or set.
    ASSERT_TRUE(platform::sim::useProfile(QStringLiteral(":/machines/mbp18-apple-silicon.json")));
    EXPECT_FALSE(mainDisplayService());
    DisplayBrightness none;
    none.setBrightness(1.0f);
    none.restore();
    EXPECT_FALSE(none.savedBrightness());
    // No display service: neither the raise nor the restore writes.
    EXPECT_TRUE(platform::sim::brightnessWriteLog().isEmpty());
}
