/*
 * Checks the table that maps exam keys to screen class names, as TestViewController exposes it,
 * and the ScreenFactory built alongside it. The table is read in its declared order. Each entry is
 * checked against ExamItem, against the class name its widget reports through Qt's meta-object,
 * and against its page identifier. Keys that differ from table keys only by case or spelling, and
 * keys of rows with no screen, must give a null class name and no widget. ScreenFactory must offer
 * exactly the table's classes plus one factory-only class, sorted, and build each by name.
 */
#include "app/exam_item.h"
#include "app/screen_factory.h"
#include "shell/page_view_controller.h"
#include "shell/test_view_controller.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QSet>

#include <memory>

TEST(ScreenTable, OrderAndEntries)
{
    // The order matters as well as the pairs, since the comparison is between whole lists.
    const QStringList expected{
        "Keyboard=KeyboardViewController",          "HDMI=HdmiViewController",
        "SystemInfo=SystemInfoViewController",      "WiFi=NetworkViewController",
        "Bluetooth=BluetoothViewController",        "LocationTest=MapViewController",
        "DiskSMART=DiskSmartViewController",        "USB=UsbViewController",
        "Fan=FanViewController",                    "MusicPlay=MusicPlayTestViewController",
        "HeadphoneJack=HeadphoneJackViewController", "Headphone=HeadphoneViewController",
        "BatteryTest=BatteryTestViewController",    "BatteryChargeTest=BatteryChargeTestViewController",
        "Temperature=TemperatureViewController",    "SDcard=SdCardViewController",
        "SiriTest=SiriViewController",              "TouchPad=TouchPadViewController",
        "Camera=CameraViewController",              "BatteryHealth=BatteryViewController",
        "BatteryManual=BatteryManualViewController", "MicrophoneAndSpeaker=MicrophoneAndSpeakerViewController",
        "TouchID=TouchIdViewController",            "LightSensor=LightSensorViewController",
        "KeyboardLed=KeyboardLedViewController",    "Display=DisplayViewController",
        "FiveFingerTouch=FiveFingerTouchViewController", "LeftClick=LeftClickViewController",
        "RightClick=RightClickViewController",      "ForceTouch=ForceTouchViewController",
        "ChargePort=ChargePortViewController",      "TouchBar=TouchBarViewController",
    };
    QStringList actual;
    // The two sets catch a key or class named twice, which the list comparison alone would not.
    QSet<QString> keys;
    QSet<QString> classes;
    for (const auto &entry : TestViewController::examKeyToClassName()) {
        actual.append(entry.examKey + "=" + entry.className);
        keys.insert(entry.examKey);
        classes.insert(entry.className);
        // The audio group's key has no ExamItem of its own, so only it is exempt from the lookup.
        if (entry.examKey != ExamItem::microphoneAndSpeakerKey()) {
            EXPECT_NE(ExamItem::examItemOfKey(entry.examKey), nullptr) << entry.examKey.toStdString();
        }
    }
    EXPECT_EQ(actual, expected);
    // 32 distinct keys and 32 distinct classes for the table's 32 entries: no key and no class
    // repeats.
    EXPECT_EQ(keys.size(), 32);
    EXPECT_EQ(classes.size(), 32);
}

TEST(ScreenTable, KeysWithoutScreens)
{
    // Lookups match case and spelling exactly: "SdCard" and "keyboard" miss although "SDcard" and
    // "Keyboard" are in the table, and the empty key maps to nothing.
    for (const char *key : {"Microphone", "LeftSpeaker", "Thunderbolt", "TouchScreen", "separator",
                            "ResultPage", "SdCard", "keyboard", ""}) {
        EXPECT_TRUE(TestViewController::classNameOfExamKey(key).isNull()) << key;
        EXPECT_EQ(TestViewController::viewControllerWithExamKey(key), nullptr) << key;
    }
    EXPECT_EQ(TestViewController::classNameOfExamKey("SDcard"), "SdCardViewController");
}

TEST(ScreenTable, EveryKeyMakesItsScreen)
{
    for (const auto &entry : TestViewController::examKeyToClassName()) {
        SCOPED_TRACE(entry.examKey.toStdString());
        // Each call builds a new widget, which this unique_ptr owns and deletes at the end of the
        // iteration.
        std::unique_ptr<QWidget> screen(TestViewController::viewControllerWithExamKey(entry.examKey));
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(QString::fromLatin1(screen->metaObject()->className()), entry.className);
        // Every screen must be a PageViewController whose page identifier is its table key.
        auto *page = qobject_cast<PageViewController *>(screen.get());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->pageIdentifier(), entry.examKey);
        // The audio group's screen takes the exam key of the first of its rows in the run.
        auto *testScreen = qobject_cast<TestViewController *>(screen.get());
        // Some screens are not TestViewController subclasses, so the cast can be null and the key
        // check is skipped for them.
        if (testScreen && entry.examKey != ExamItem::microphoneAndSpeakerKey()) {
            EXPECT_EQ(testScreen->examKey(), entry.examKey);
        }
    }
    // The three screens built on the base test screen.
    for (const char *key : {"BatteryHealth", "SystemInfo", "DiskSMART"}) {
        std::unique_ptr<QWidget> screen(TestViewController::viewControllerWithExamKey(key));
        EXPECT_NE(qobject_cast<TestViewController *>(screen.get()), nullptr) << key;
    }
}

TEST(ScreenFactory, MakesEveryScreenClassByName)
{
    // Thunderbolt can be made by class name, though its exam key maps to no screen.
    QStringList expected{"ThunderboltViewController"};
    for (const auto &entry : TestViewController::examKeyToClassName())
        expected.append(entry.className);
    // classNames() comes back sorted, so the expected list is sorted before comparing.
    expected.sort();
    EXPECT_EQ(ScreenFactory::classNames(), expected);

    std::unique_ptr<QWidget> thunderbolt(ScreenFactory::makeScreen("ThunderboltViewController"));
    ASSERT_NE(thunderbolt, nullptr);
    EXPECT_STREQ(thunderbolt->metaObject()->className(), "ThunderboltViewController");
    // An unknown class name yields null rather than a default screen.
    EXPECT_EQ(ScreenFactory::makeScreen("NoSuchViewController"), nullptr);
}
