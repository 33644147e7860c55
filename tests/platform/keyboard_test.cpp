// The keyboard of the simulated Mac: key events mapped to Mac key codes by the physical key, the
// machine's keyboard facts, and HID keyboard values reaching open HID managers.
#include "machine_fixture.h"

#include "platform/hid_manager.h"
#include "platform/key_codes.h"

#include <Qt>

using namespace platform;

namespace {

// Qt reports an X11 keycode as the native scan code, and X11 keycodes are evdev codes plus 8, so
// x11(30) gives 38.
constexpr quint32 x11(int evdev) { return quint32(evdev + 8); }

} // namespace

// A nonzero scan code that the mapping knows decides the key, so x11(30) with Qt::Key_Q still
// gives Mac key 0 and HID usage 4. A zero scan code, or one the mapping does not know such as
// x11(240), falls back to the Qt key.
TEST(KeyCodes, MapsThePhysicalKeyByScanCodeFirst)
{
    // scan is 0 for a synthetic event. mac and hid are the expected codes, and -1 means none is
    // expected. what labels the row in failure messages.
    struct Case
    {
        quint32 scan;
        int qtKey;
        int mac;
        int hid;
        const char *what;
    };
    const Case cases[] = {
        {x11(30), Qt::Key_A, 0, 4, "A"},
        {x11(30), Qt::Key_Q, 0, 4, "A on an AZERTY layout stays the key at A's place"},
        {x11(1), Qt::Key_Escape, 53, 41, "Esc"},
        {x11(59), Qt::Key_F1, 122, 58, "F1"},
        {x11(87), Qt::Key_F11, 103, 68, "F11"},
        {x11(88), Qt::Key_F12, 111, 69, "F12"},
        {x11(42), Qt::Key_Shift, 56, 225, "left Shift"},
        {x11(54), Qt::Key_Shift, 60, 229, "right Shift"},
        {x11(125), Qt::Key_Meta, 55, 227, "left Command"},
        {x11(126), Qt::Key_Meta, 54, 231, "right Command"},
        {x11(56), Qt::Key_Alt, 58, 226, "left Option"},
        {x11(100), Qt::Key_AltGr, 61, 230, "right Option"},
        {x11(97), Qt::Key_Control, 62, 228, "right Control"},
        {x11(116), Qt::Key_PowerOff, 127, 102, "power key"},
        {x11(86), Qt::Key_Less, 10, 100, "ISO key beside the left Shift"},
        {x11(124), Qt::Key_yen, 93, 137, "JIS Yen"},
        {x11(89), Qt::Key_Backslash, 94, 135, "JIS underscore"},
        {x11(123), 0, 102, 145, "Eisu"},
        {x11(122), 0, 104, 144, "Kana"},
        {x11(143), Qt::Key_WakeUp, 63, -1, "fn sent as WakeUp"},
        {x11(96), Qt::Key_Enter, 76, 88, "keypad Enter"},
        {x11(111), Qt::Key_Delete, 117, 76, "forward Delete"},
        {x11(105), Qt::Key_Left, 123, 80, "left arrow"},
        {0, Qt::Key_A, 0, 4, "a synthetic A by its Qt key"},
        {0, Qt::Key_Shift, 56, 225, "a synthetic Shift is the left one"},
        {0, Qt::Key_Backtab, 48, 43, "Shift-Tab is the Tab key"},
        {0, Qt::Key_F12, 111, 69, "a synthetic F12"},
        {0, Qt::Key_PowerOff, 127, 102, "a synthetic power key"},
        {x11(240), Qt::Key_Z, 6, 29, "an unknown scan code falls back to the Qt key"},
        {0, Qt::Key_Launch0, -1, -1, "a key the Mac has not"},
        {0, 0, -1, -1, "no key at all"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(macKeyCode(c.scan, c.qtKey), c.mac) << c.what;
        EXPECT_EQ(hidKeyboardUsage(c.scan, c.qtKey), c.hid) << c.what;
    }
}

// Any Mac key code from 0 to 127 that x11KeycodeForMacKey maps, with 0 meaning no keycode, must
// fit in 255 and map back through macKeyCode with no Qt key, so the scan code alone decides.
TEST(KeyCodes, EveryMacKeyOfAKeyboardHasAnX11KeyThatMapsBack)
{
    for (int mac = 0; mac <= 127; ++mac) {
        const quint32 keycode = x11KeycodeForMacKey(mac);
        if (keycode != 0) {
            EXPECT_LE(keycode, 255u);
            EXPECT_EQ(macKeyCode(keycode, 0), mac) << "mac key " << mac;
        }
    }
    // The listed keys must have a keycode, so the round trip cannot pass just by returning 0 for
    // everything.
    for (int mac : {0, 10, 36, 49, 50, 53, 54, 55, 56, 57, 58, 59, 60, 61, 63, 93, 94, 102, 104, 122, 111, 123, 127})
        EXPECT_NE(x11KeycodeForMacKey(mac), 0u) << "mac key " << mac;
}

using MachineKeyboard = SimulatedMac;

TEST_F(MachineKeyboard, FactsComeFromTheProfile)
{
    EXPECT_EQ(keyboardFacts().kind, "ANSI");
    EXPECT_FALSE(keyboardFacts().powerKey) << "a Touch ID machine has no separate power key";
    EXPECT_TRUE(keyboardFacts().fnDelivered);
    EXPECT_TRUE(keyboardFacts().hidDeliversValues);

    use(QStringLiteral("mbp13-sata"));
    EXPECT_EQ(keyboardFacts().kind, "ISO");
    EXPECT_TRUE(keyboardFacts().powerKey);
}

// machineKeyCode applies the current keyboard facts on top of the mapping. The facts are copied,
// edited and set back whole, so only fnDelivered changes and the other facts keep their profile
// values.
TEST_F(MachineKeyboard, FnReachesTheProgramOnlyWhereTheMachineDeliversIt)
{
    EXPECT_EQ(machineKeyCode(x11(143), Qt::Key_WakeUp), MacKey::function);
    KeyboardFacts facts = keyboardFacts();
    facts.fnDelivered = false;
    sim::setKeyboard(facts);
    EXPECT_EQ(machineKeyCode(x11(143), Qt::Key_WakeUp), -1);
    EXPECT_EQ(machineKeyCode(x11(30), Qt::Key_A), 0) << "other keys are unaffected";
}

// deliverHidValue returns how many managers received the value. A manager counts only when it
// matches a keyboard, is scheduled and is open, and only while the keyboard facts allow HID
// values.
TEST_F(MachineKeyboard, HidValuesReachOnlyOpenScheduledKeyboardManagers)
{
    QList<HidValue> received;
    auto keyboards = createHidManager();
    keyboards->setDeviceMatchingMultiple({{1, 6}, {1, 7}, {0, 0}});
    keyboards->registerInputValueCallback([&](const HidValue &v) { received.append(v); });
    keyboards->scheduleWithMainRunLoop();

    // The triple is usage page, usage and integer value. Page 7 usage 68 with value 1 is an F11
    // press, as in the F11 row of the key table.
    EXPECT_EQ(sim::deliverHidValue({7, 68, 1}), 0) << "not open yet";
    ASSERT_EQ(keyboards->open(), kIoReturnSuccess);

    // This manager is open too, so only its matching keeps key values from reaching it. The counts
    // of 1 below rely on that.
    auto mice = createHidManager(); // matches no keyboard
    mice->setDeviceMatchingMultiple({{1, 2}});
    mice->registerInputValueCallback([&](const HidValue &) { ADD_FAILURE() << "a mouse manager got a key"; });
    mice->scheduleWithMainRunLoop();
    mice->open();

    sim::pressHidKey(HidUsage::f11);
    ASSERT_EQ(received.size(), 2) << "press and release both arrive";
    EXPECT_EQ(received[0].usagePage, 7);
    EXPECT_EQ(received[0].usage, 68);
    EXPECT_EQ(received[0].integerValue, 1);
    EXPECT_EQ(received[1].integerValue, 0);

    keyboards->close();
    EXPECT_EQ(sim::deliverHidValue({7, 69, 1}), 0) << "closed";
    keyboards->open();
    KeyboardFacts facts = keyboardFacts();
    facts.hidDeliversValues = false; // input monitoring not allowed
    sim::setKeyboard(facts);
    EXPECT_EQ(sim::deliverHidValue({7, 69, 1}), 0);
    // sim::reset puts the keyboard facts back to the profile's, and the manager is still open. The
    // same value therefore reaches exactly one manager again.
    sim::reset();
    EXPECT_EQ(sim::deliverHidValue({7, 69, 1}), 1);

    keyboards.reset();
    EXPECT_EQ(sim::deliverHidValue({7, 69, 1}), 0) << "a destroyed manager is forgotten";
}
