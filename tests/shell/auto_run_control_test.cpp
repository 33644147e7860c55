/*
 * Tests the shared AutoRunControl returned by AutoRun(). The tests check three things: reset
 * restores the launch values, a Running observer hears the current value at once and then only
 * real changes, and Complete and startSecond work as Qt properties that emit their change signals.
 * Each test resets the object before and after it runs, because every test gets the same instance
 * and would otherwise inherit the previous test's state.
 */
#include "shell/auto_run_control.h"

#include <gtest/gtest.h>

#include <QList>
#include <QObject>
#include <QSignalSpy>

#include <memory>

class AutoRunControlTest : public ::testing::Test
{
protected:
    void SetUp() override { AutoRunControl::AutoRun()->reset(); }
    void TearDown() override { AutoRunControl::AutoRun()->reset(); }
};

TEST_F(AutoRunControlTest, ResetGivesTheLaunchState)
{
    AutoRunControl *control = AutoRunControl::AutoRun();
    control->setRunning(true);
    control->setComplete(true);
    control->setStartSecond(60);
    control->reset();
    EXPECT_FALSE(control->Running());
    EXPECT_FALSE(control->Complete());
    EXPECT_EQ(control->startSecond(), 15);
    // Reset changes the values in place, so AutoRun() hands back the same pointer afterwards.
    EXPECT_EQ(AutoRunControl::AutoRun(), control);
}

TEST_F(AutoRunControlTest, ObserverGetsTheCurrentValueAtOnceThenEachChange)
{
    AutoRunControl *control = AutoRunControl::AutoRun();
    control->setRunning(true);

    auto screen = std::make_unique<QObject>();
    QList<bool> seen;
    control->observeRunning(screen.get(), [&](bool running) { seen.append(running); });
    // The observer is called during observeRunning itself, with the value already set (true).
    EXPECT_EQ(seen, QList<bool>{true});

    control->setRunning(true);      // no change, nothing announced
    control->setComplete(true);     // Complete is not observed
    control->setStartSecond(30);
    control->setRunning(false);
    // Only true-to-false reaches the observer: repeating a value, changing Complete or changing
    // startSecond calls nothing.
    EXPECT_EQ(seen, (QList<bool>{true, false}));

    // The observer is tied to the screen object's lifetime, so deleting the screen stops the
    // calls.
    screen.reset();                 // a destroyed observer is no longer called
    control->setRunning(true);
    EXPECT_EQ(seen.size(), 2);
}

TEST_F(AutoRunControlTest, PropertiesAnnounceTheirChanges)
{
    AutoRunControl *control = AutoRunControl::AutoRun();
    QSignalSpy complete(control, &AutoRunControl::CompleteChanged);
    QSignalSpy seconds(control, &AutoRunControl::startSecondChanged);
    // QObject::setProperty returns true only for properties declared on the class, so both checks
    // prove these are real Qt properties and not dynamic ones.
    EXPECT_TRUE(control->setProperty("Complete", true));
    EXPECT_TRUE(control->setProperty("startSecond", 20));
    EXPECT_EQ(complete.count(), 1);
    EXPECT_EQ(seconds.count(), 1);
    EXPECT_EQ(control->property("startSecond").toInt(), 20);
    EXPECT_TRUE(control->property("Complete").toBool());
}
