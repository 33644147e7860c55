#pragma once
// The catalogue of the 36 exams the program knows, the keys of the side-list rows that are not
// exams, and the result marks.
#include <QList>
#include <QString>
#include <cstdint>

class ExamItem
{
public:
    const QString &key() const { return m_key; }
    qint64 identifier() const { return m_identifier; }
    const QString &name() const { return m_name; }

    static const ExamItem *keyboard();
    static const ExamItem *touchPad();
    static const ExamItem *camera();
    static const ExamItem *microphone();
    static const ExamItem *leftSpeaker();
    static const ExamItem *rightSpeaker();
    static const ExamItem *headphone();
    static const ExamItem *usb();
    static const ExamItem *thunderbolt();
    static const ExamItem *hdmi();
    static const ExamItem *sdCard();
    static const ExamItem *bluetooth();
    static const ExamItem *display();
    static const ExamItem *batteryHealth();
    static const ExamItem *fan();
    static const ExamItem *temperature();
    static const ExamItem *diskSMART();
    static const ExamItem *wifi();
    static const ExamItem *forceTouch();
    static const ExamItem *lightSensor();
    static const ExamItem *touchID();
    static const ExamItem *keyboardLed();
    static const ExamItem *systemInfo();
    static const ExamItem *fiveFingerTouch();
    static const ExamItem *leftClick();
    static const ExamItem *rightClick();
    static const ExamItem *headphoneJack();
    static const ExamItem *chargePort();
    static const ExamItem *touchScreen();
    static const ExamItem *musicPlay();
    static const ExamItem *batteryTest();
    static const ExamItem *batteryChargeTest();
    static const ExamItem *location();
    static const ExamItem *siri();
    static const ExamItem *batteryManual();
    static const ExamItem *touchBar();

    // All 36 entries in catalogue order; the same entries on every call.
    static const QList<const ExamItem *> &all();

    // The key of a code, or a null QString when no exam has that code.
    static QString keyOf(qint64 identifier);
    // The code of a key, or 0 when no exam has that key (exact, case-sensitive comparison).
    static qint64 identifierOf(const QString &key);
    // The entry of a key, or nullptr.
    static const ExamItem *examItemOfKey(const QString &key);

    // The one page that runs the microphone and both speaker exams.
    static const QString &microphoneAndSpeakerKey();
    static const QString &microphoneAndSpeakerName();

    static constexpr qint64 resultPassed = 1;
    static constexpr qint64 resultFailed = 0;
    static constexpr qint64 resultNotTested = -1;
    static constexpr qint64 resultNotAvailable = -2;

    ExamItem(const ExamItem &) = delete;
    ExamItem &operator=(const ExamItem &) = delete;

private:
    ExamItem(qint64 identifier, QString key, const char *localisationKey);
    QString m_key;
    qint64 m_identifier;
    QString m_name;
};

// Keys of the side-list rows and pages that are not exams.
class ViewItemKey
{
public:
    static const QString &separator();
    static const QString &exteriorAndAccessory();
    static const QString &brkCosmetics();
    static const QString &tavloCosmetics();
    static const QString &resultPage();
    static const QString &contactPage();
    static const QString &warrantyPage();
};
