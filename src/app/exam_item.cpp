/*
 * Builds the fixed catalogue of exams once from a constant table and serves it by position, by
 * code and by key. all() creates one entry per row, in table order. lookups() then indexes those
 * same entries by code and by key on first use. The named accessors return entries by fixed index
 * into all(), so the table's row order and the accessor indices must change together. Names are
 * translated when an entry is built, so they follow the preferred language at that moment.
 */
#include "app/exam_item.h"

#include "app/custom_util.h"

#include <QHash>
#include <array>

// A null localisation key gives an empty name without consulting the tables, which happens only
// for TouchScreen's row. Any other name is translated once here and kept.
ExamItem::ExamItem(qint64 identifier, QString key, const char *localisationKey)
    : m_key(std::move(key)), m_identifier(identifier),
      m_name(localisationKey ? CustomUtil::langStr(QString::fromLatin1(localisationKey)) : QString(""))
{
}

namespace {

// One row of the constant table; localisationKey may be nullptr.
struct CatalogueRow
{
    qint64 identifier;
    const char *key;
    const char *localisationKey;
};

// Catalogue order: code order, but 1040 stands between 1031 and 1032 and 1038 comes last.
constexpr std::array<CatalogueRow, 36> kRows{{
    {1001, "Keyboard", "LOCALIZE_EXAM_NAME_KEYBOARD"},
    {1002, "TouchPad", "LOCALIZE_EXAM_NAME_TOUCH_PAD"},
    {1003, "Camera", "LOCALIZE_EXAM_NAME_CAMERA"},
    {1004, "Microphone", "LOCALIZE_EXAM_NAME_MICROPHONE"},
    {1005, "LeftSpeaker", "LOCALIZE_EXAM_NAME_LEFT_SPEAKER"},
    {1006, "RightSpeaker", "LOCALIZE_EXAM_NAME_RIGHT_SPEAKER"},
    {1007, "Headphone", "LOCALIZE_EXAM_NAME_HEADPHONE"},
    {1008, "USB", "LOCALIZE_EXAM_NAME_USB"},
    {1009, "Thunderbolt", "LOCALIZE_EXAM_NAME_THUNDERBOLT"},
    {1010, "HDMI", "LOCALIZE_EXAM_NAME_HDMI"},
    {1011, "SDcard", "LOCALIZE_EXAM_NAME_SDCARD"},
    {1012, "Bluetooth", "LOCALIZE_EXAM_NAME_BLUETOOTH"},
    {1013, "Display", "LOCALIZE_EXAM_NAME_DISPLAY"},
    {1014, "BatteryHealth", "LOCALIZE_EXAM_NAME_BATTERY_HEALTH"},
    {1015, "Fan", "LOCALIZE_EXAM_NAME_FAN"},
    {1016, "Temperature", "LOCALIZE_EXAM_NAME_TEMPERATURE"},
    {1017, "DiskSMART", "LOCALIZE_EXAM_NAME_DISK_SMART"},
    {1018, "WiFi", "LOCALIZE_EXAM_NAME_WIFI"},
    {1019, "ForceTouch", "LOCALIZE_EXAM_NAME_FORCE_TOUCH"},
    {1020, "LightSensor", "LOCALIZE_EXAM_NAME_LIGHT_SENSOR"},
    {1021, "TouchID", "LOCALIZE_EXAM_NAME_TOUCH_ID"},
    {1022, "KeyboardLed", "LOCALIZE_EXAM_NAME_KEYBOARD_LED"},
    {1023, "SystemInfo", "LOCALIZE_EXAM_NAME_SYSTEM_INFO"},
    {1024, "FiveFingerTouch", "LOCALIZE_EXAM_NAME_FIVE_FINGER_TOUCH"},
    {1025, "LeftClick", "LOCALIZE_EXAM_NAME_LEFT_CLICK"},
    {1026, "RightClick", "LOCALIZE_EXAM_NAME_RIGHT_CLICK"},
    {1027, "HeadphoneJack", "LOCALIZE_EXAM_NAME_HEADPHONE_JACK"},
    {1028, "ChargePort", "LOCALIZE_EXAM_NAME_CHARGE_PORT"},
    {1029, "TouchScreen", nullptr},
    {1030, "MusicPlay", "LOCALIZE_EXAM_NAME_MUSIC_PLAY"},
    {1031, "BatteryTest", "LOCALIZE_EXAM_NAME_BATTERY_DISCHARGE"},
    {1040, "BatteryChargeTest", "LOCALIZE_EXAM_NAME_BATTERY_CHARGE"},
    {1032, "LocationTest", "LOCALIZE_EXAM_NAME_GPS"},
    {1033, "SiriTest", "LOCALIZE_EXAM_NAME_SIRI"},
    {1034, "BatteryManual", "LOCALIZE_EXAM_NAME_BATTERY_MANUAL"},
    {1038, "TouchBar", "LOCALIZE_EXAM_NAME_TOUCH_BAR"},
}};

// Indexes built from all(). itemByKey points at the entries all() owns, which are never freed, so
// its pointers stay valid for the program's life.
struct Lookups
{
    QHash<qint64, QString> keyByCode;
    QHash<QString, qint64> codeByKey;
    QHash<QString, const ExamItem *> itemByKey;
};

} // namespace

// The entries are made together on first use (a function-local static is initialised once,
// safely from any thread) and live until the program ends: the list itself is never destroyed,
// so the entries stay reachable to the very end (a leak checker at exit finds them held).
const QList<const ExamItem *> &ExamItem::all()
{
    static const QList<const ExamItem *> &entries = *new QList<const ExamItem *>([] {
        QList<const ExamItem *> list;
        list.reserve(int(kRows.size()));
        // Each entry keeps its row's position, so index i in the list is row i of kRows, which the
        // accessor macro below relies on.
        for (const CatalogueRow &row : kRows)
            list.append(new ExamItem(row.identifier, QString::fromLatin1(row.key), row.localisationKey));
        return list;
    }());
    return entries;
}

static const Lookups &lookups()
{
    // Built from all() on the first call. Every code and every key in kRows is distinct, so no
    // insert overwrites another and each hash ends with 36 entries.
    static const Lookups tables = [] {
        Lookups t;
        for (const ExamItem *item : ExamItem::all()) {
            t.keyByCode.insert(item->identifier(), item->key());
            t.codeByKey.insert(item->key(), item->identifier());
            t.itemByKey.insert(item->key(), item);
        }
        return t;
    }();
    return tables;
}

QString ExamItem::keyOf(qint64 identifier)
{
    // An unknown code yields value()'s default, a null QString; keyOf(1035) is one case, since no
    // row has 1035.
    return lookups().keyByCode.value(identifier);
}

qint64 ExamItem::identifierOf(const QString &key)
{
    // No row uses 0, so 0 means not found. The comparison is case-sensitive, so
    // identifierOf("keyboard") is 0 while "Keyboard" gives 1001.
    return lookups().codeByKey.value(key, 0);
}

const ExamItem *ExamItem::examItemOfKey(const QString &key)
{
    return lookups().itemByKey.value(key, nullptr);
}

const QString &ExamItem::microphoneAndSpeakerKey()
{
    // This key is not in kRows, so keyOf, identifierOf and examItemOfKey never return or find it.
    static const QString key = QStringLiteral("MicrophoneAndSpeaker");
    return key;
}

const QString &ExamItem::microphoneAndSpeakerName()
{
    // Translated on the first call only; a later change of preferred language does not reach this
    // cached text.
    static const QString name = CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_NAME_MICROPHONE_AND_SPEAEKER"));
    return name;
}

// Each accessor is a fixed index into all(), not a code lookup. Because 1040 sits at index 31 and
// 1038 at 35, batteryChargeTest takes index 31, location takes index 32 (code 1032) and touchBar
// takes index 35.
#define TESSIV_EXAM(accessor, index)                                                               \
    const ExamItem *ExamItem::accessor() { return all().at(index); }
TESSIV_EXAM(keyboard, 0)
TESSIV_EXAM(touchPad, 1)
TESSIV_EXAM(camera, 2)
TESSIV_EXAM(microphone, 3)
TESSIV_EXAM(leftSpeaker, 4)
TESSIV_EXAM(rightSpeaker, 5)
TESSIV_EXAM(headphone, 6)
TESSIV_EXAM(usb, 7)
TESSIV_EXAM(thunderbolt, 8)
TESSIV_EXAM(hdmi, 9)
TESSIV_EXAM(sdCard, 10)
TESSIV_EXAM(bluetooth, 11)
TESSIV_EXAM(display, 12)
TESSIV_EXAM(batteryHealth, 13)
TESSIV_EXAM(fan, 14)
TESSIV_EXAM(temperature, 15)
TESSIV_EXAM(diskSMART, 16)
TESSIV_EXAM(wifi, 17)
TESSIV_EXAM(forceTouch, 18)
TESSIV_EXAM(lightSensor, 19)
TESSIV_EXAM(touchID, 20)
TESSIV_EXAM(keyboardLed, 21)
TESSIV_EXAM(systemInfo, 22)
TESSIV_EXAM(fiveFingerTouch, 23)
TESSIV_EXAM(leftClick, 24)
TESSIV_EXAM(rightClick, 25)
TESSIV_EXAM(headphoneJack, 26)
TESSIV_EXAM(chargePort, 27)
TESSIV_EXAM(touchScreen, 28)
TESSIV_EXAM(musicPlay, 29)
TESSIV_EXAM(batteryTest, 30)
TESSIV_EXAM(batteryChargeTest, 31)
TESSIV_EXAM(location, 32)
TESSIV_EXAM(siri, 33)
TESSIV_EXAM(batteryManual, 34)
TESSIV_EXAM(touchBar, 35)
#undef TESSIV_EXAM

#define TESSIV_VIEW_KEY(accessor, text)                                                            \
    const QString &ViewItemKey::accessor()                                                         \
    {                                                                                              \
        static const QString key = QStringLiteral(text);                                           \
        return key;                                                                                \
    }
TESSIV_VIEW_KEY(separator, "separator")
TESSIV_VIEW_KEY(exteriorAndAccessory, "ExteriorAndAccessory")
TESSIV_VIEW_KEY(brkCosmetics, "BRKCosmetics")
TESSIV_VIEW_KEY(tavloCosmetics, "TavloCosmetics")
TESSIV_VIEW_KEY(resultPage, "ResultPage")
TESSIV_VIEW_KEY(contactPage, "ContactPage")
TESSIV_VIEW_KEY(warrantyPage, "WarrantyPage")
#undef TESSIV_VIEW_KEY
