// The table from exam key to the class of the screen that runs it, and the makers of the screen
// classes by name (C++ cannot make a class from its name, so every screen class is listed here).
#include "app/screen_factory.h"
#include "shell/test_view_controller.h"

#include "app/exam_item.h"
#include "exams/input/click_view_controller.h"
#include "exams/input/five_finger_touch_view_controller.h"
#include "exams/input/force_touch_view_controller.h"
#include "exams/input/keyboard_led_view_controller.h"
#include "exams/input/keyboard_view_controller.h"
#include "exams/input/siri_view_controller.h"
#include "exams/input/touch_bar_view_controller.h"
#include "exams/input/touch_id_view_controller.h"
#include "exams/input/touch_pad_view_controller.h"
#include "exams/media/camera_view_controller.h"
#include "exams/media/display_view_controller.h"
#include "exams/media/headphone_jack_view_controller.h"
#include "exams/media/headphone_view_controller.h"
#include "exams/media/microphone_and_speaker_view_controller.h"
#include "exams/media/music_play_test_view_controller.h"
#include "exams/ports/bluetooth_view_controller.h"
#include "exams/ports/charge_port_view_controller.h"
#include "exams/ports/disk_smart_view_controller.h"
#include "exams/ports/hdmi_view_controller.h"
#include "exams/ports/light_sensor_view_controller.h"
#include "exams/ports/map_view_controller.h"
#include "exams/ports/network_view_controller.h"
#include "exams/ports/sd_card_view_controller.h"
#include "exams/ports/system_info_view_controller.h"
#include "exams/ports/thunderbolt_view_controller.h"
#include "exams/ports/usb_view_controller.h"
#include "exams/power/battery_charge_test_view_controller.h"
#include "exams/power/battery_manual_view_controller.h"
#include "exams/power/battery_test_view_controller.h"
#include "exams/power/battery_view_controller.h"
#include "exams/power/fan_view_controller.h"
#include "exams/power/temperature_view_controller.h"

#include <QHash>

namespace {

// Gives a Maker that builds a new Screen with the given parent on each call. The lambda captures
// nothing, and the class is fixed by the template argument, so one template serves every screen
// class in the table below.
template <typename Screen>
ScreenFactory::Maker makerOf()
{
    return [](QWidget *parent) -> QWidget * { return new Screen(parent); };
}

// Built once, on the first call, as a function-local static, and shared by every lookup after
// that. It holds 33 names: one for each screen class that examKeyToClassName names, plus
// ThunderboltViewController, which no exam key leads to, so only a lookup by its class name makes
// it.
const QHash<QString, ScreenFactory::Maker> &makers()
{
    // The keys must match the class names written in examKeyToClassName character for character. A
    // name missing here makes viewControllerWithExamKey return null for that exam, even though its
    // key is found.
    static const QHash<QString, ScreenFactory::Maker> table{
        {QStringLiteral("KeyboardViewController"), makerOf<KeyboardViewController>()},
        {QStringLiteral("HdmiViewController"), makerOf<HdmiViewController>()},
        {QStringLiteral("SystemInfoViewController"), makerOf<SystemInfoViewController>()},
        {QStringLiteral("NetworkViewController"), makerOf<NetworkViewController>()},
        {QStringLiteral("BluetoothViewController"), makerOf<BluetoothViewController>()},
        {QStringLiteral("MapViewController"), makerOf<MapViewController>()},
        {QStringLiteral("DiskSmartViewController"), makerOf<DiskSmartViewController>()},
        {QStringLiteral("UsbViewController"), makerOf<UsbViewController>()},
        {QStringLiteral("FanViewController"), makerOf<FanViewController>()},
        {QStringLiteral("MusicPlayTestViewController"), makerOf<MusicPlayTestViewController>()},
        {QStringLiteral("HeadphoneJackViewController"), makerOf<HeadphoneJackViewController>()},
        {QStringLiteral("HeadphoneViewController"), makerOf<HeadphoneViewController>()},
        {QStringLiteral("BatteryTestViewController"), makerOf<BatteryTestViewController>()},
        {QStringLiteral("BatteryChargeTestViewController"), makerOf<BatteryChargeTestViewController>()},
        {QStringLiteral("TemperatureViewController"), makerOf<TemperatureViewController>()},
        {QStringLiteral("SdCardViewController"), makerOf<SdCardViewController>()},
        {QStringLiteral("SiriViewController"), makerOf<SiriViewController>()},
        {QStringLiteral("TouchPadViewController"), makerOf<TouchPadViewController>()},
        {QStringLiteral("CameraViewController"), makerOf<CameraViewController>()},
        {QStringLiteral("BatteryViewController"), makerOf<BatteryViewController>()},
        {QStringLiteral("BatteryManualViewController"), makerOf<BatteryManualViewController>()},
        {QStringLiteral("MicrophoneAndSpeakerViewController"), makerOf<MicrophoneAndSpeakerViewController>()},
        {QStringLiteral("TouchIdViewController"), makerOf<TouchIdViewController>()},
        {QStringLiteral("LightSensorViewController"), makerOf<LightSensorViewController>()},
        {QStringLiteral("KeyboardLedViewController"), makerOf<KeyboardLedViewController>()},
        {QStringLiteral("DisplayViewController"), makerOf<DisplayViewController>()},
        {QStringLiteral("FiveFingerTouchViewController"), makerOf<FiveFingerTouchViewController>()},
        {QStringLiteral("LeftClickViewController"), makerOf<LeftClickViewController>()},
        {QStringLiteral("RightClickViewController"), makerOf<RightClickViewController>()},
        {QStringLiteral("ForceTouchViewController"), makerOf<ForceTouchViewController>()},
        {QStringLiteral("ChargePortViewController"), makerOf<ChargePortViewController>()},
        {QStringLiteral("TouchBarViewController"), makerOf<TouchBarViewController>()},
        {QStringLiteral("ThunderboltViewController"), makerOf<ThunderboltViewController>()},
    };
    // A reference to the static table: callers share it and never copy it.
    return table;
}

} // namespace

// Keys come from the catalogue, so the table always agrees with it; the order is the page host's.
const QList<TestViewController::ScreenTableEntry> &TestViewController::examKeyToClassName()
{
    // A list rather than a hash, so the screens keep the order written here. Each key is read from
    // the catalogue's item once, when the list is first built. The microphone-and-speaker entry
    // takes its key from a function of its own rather than from an item.
    static const QList<ScreenTableEntry> table{
        {ExamItem::keyboard()->key(), QStringLiteral("KeyboardViewController")},
        {ExamItem::hdmi()->key(), QStringLiteral("HdmiViewController")},
        {ExamItem::systemInfo()->key(), QStringLiteral("SystemInfoViewController")},
        {ExamItem::wifi()->key(), QStringLiteral("NetworkViewController")},
        {ExamItem::bluetooth()->key(), QStringLiteral("BluetoothViewController")},
        {ExamItem::location()->key(), QStringLiteral("MapViewController")},
        {ExamItem::diskSMART()->key(), QStringLiteral("DiskSmartViewController")},
        {ExamItem::usb()->key(), QStringLiteral("UsbViewController")},
        {ExamItem::fan()->key(), QStringLiteral("FanViewController")},
        {ExamItem::musicPlay()->key(), QStringLiteral("MusicPlayTestViewController")},
        {ExamItem::headphoneJack()->key(), QStringLiteral("HeadphoneJackViewController")},
        {ExamItem::headphone()->key(), QStringLiteral("HeadphoneViewController")},
        {ExamItem::batteryTest()->key(), QStringLiteral("BatteryTestViewController")},
        {ExamItem::batteryChargeTest()->key(), QStringLiteral("BatteryChargeTestViewController")},
        {ExamItem::temperature()->key(), QStringLiteral("TemperatureViewController")},
        {ExamItem::sdCard()->key(), QStringLiteral("SdCardViewController")},
        {ExamItem::siri()->key(), QStringLiteral("SiriViewController")},
        {ExamItem::touchPad()->key(), QStringLiteral("TouchPadViewController")},
        {ExamItem::camera()->key(), QStringLiteral("CameraViewController")},
        {ExamItem::batteryHealth()->key(), QStringLiteral("BatteryViewController")},
        {ExamItem::batteryManual()->key(), QStringLiteral("BatteryManualViewController")},
        {ExamItem::microphoneAndSpeakerKey(), QStringLiteral("MicrophoneAndSpeakerViewController")},
        {ExamItem::touchID()->key(), QStringLiteral("TouchIdViewController")},
        {ExamItem::lightSensor()->key(), QStringLiteral("LightSensorViewController")},
        {ExamItem::keyboardLed()->key(), QStringLiteral("KeyboardLedViewController")},
        {ExamItem::display()->key(), QStringLiteral("DisplayViewController")},
        {ExamItem::fiveFingerTouch()->key(), QStringLiteral("FiveFingerTouchViewController")},
        {ExamItem::leftClick()->key(), QStringLiteral("LeftClickViewController")},
        {ExamItem::rightClick()->key(), QStringLiteral("RightClickViewController")},
        {ExamItem::forceTouch()->key(), QStringLiteral("ForceTouchViewController")},
        {ExamItem::chargePort()->key(), QStringLiteral("ChargePortViewController")},
        {ExamItem::touchBar()->key(), QStringLiteral("TouchBarViewController")},
    };
    return table;
}

// A linear scan over the 32 entries, where the first match wins. An unknown key gives a null
// QString, not merely an empty one, and viewControllerWithExamKey tests for exactly that.
QString TestViewController::classNameOfExamKey(const QString &examKey)
{
    for (const ScreenTableEntry &entry : examKeyToClassName())
        if (entry.examKey == examKey)
            return entry.className;
    return QString();
}

// Goes from exam key to class name, then to the factory, then sets the key on the new screen. It
// returns null in two cases: when the key has no entry, and when the class name has no maker.
QWidget *TestViewController::viewControllerWithExamKey(const QString &examKey, QWidget *parent)
{
    const QString className = classNameOfExamKey(examKey);
    // Stops before the factory is asked, so an unknown key makes nothing.
    if (className.isNull())
        return nullptr;
    QWidget *screen = ScreenFactory::makeScreen(className, parent);
    // qobject_cast gives null for a widget that does not derive from TestViewController, so such a
    // screen is returned without an exam key set.
    if (auto *testScreen = qobject_cast<TestViewController *>(screen))
        testScreen->setExamKey(examKey);
    return screen;
}

namespace ScreenFactory {

// A name that is not in the table gives a default-constructed Maker, which tests false, so the
// result is nullptr and nothing is called. For example, makeScreen of an empty name returns
// nullptr.
QWidget *makeScreen(const QString &className, QWidget *parent)
{
    const Maker maker = makers().value(className);
    return maker ? maker(parent) : nullptr;
}

// QHash keys come in no fixed order. Sorting them, case-sensitively, gives the same list on every
// run.
QStringList classNames()
{
    QStringList names = makers().keys();
    names.sort();
    return names;
}

} // namespace ScreenFactory
