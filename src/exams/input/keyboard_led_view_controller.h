#pragma once
// The test screen of the keyboard backlight: during the test the operator changes the backlight
// with the brightness keys; the screen reads the level every 0.1 s and passes at the fifth change
// of the shown level. The reader depends on the machine: the display-services client on Apple
// silicon, else the keyboard event driver's registry property or the ambient-light controller's
// user client. When no level can be read the operator judges with Pass and Fail.
#include "exams/exam_screen_frame.h"

#include <QVariant>

class QLabel;

namespace KeyboardLedRules {
// A backlight level as the screen shows it: a share of full brightness, in whole per cent, whichever
// reader gave it.
QString levelText(const QVariant &level);
} // namespace KeyboardLedRules

class SeamTimer;

class KeyboardLedViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit KeyboardLedViewController(QWidget *parent = nullptr);

    void viewWillAppear() override;
    void viewWillDisappear() override;
    void startButtonPressed() override;
    void startTesting() override;
    void stopTesting() override;
    void DoneButtonPressed() override;
    void FailButtonPressed() override;

    // The readers and the comparison (each runs every 0.1 s while its reader is chosen).
    void updateInfo();
    void getKeyboardBacklightForM1Macs();
    void readKeyboardBrightnessForNewMacBook();
    int KBgetALSvalue();
    void KBupdateTimerCallBack();

    QLabel *levelCaption() const { return m_keyboardLedLabel; }
    QLabel *levelLabel() const { return m_brightnessLabel; }
    QLabel *manualTestLabel() const { return m_manualTestLabel; }
    QLabel *handImage() const { return m_handImage; }
    int valueCount() const { return m_valueCount; }
    bool manualSwitched() const { return m_manual; }

    // The readers' state is one per program (the last level, the controller's connection, its
    // error count); tests start from a fresh one.
    static void resetSharedReaderState();
    static QVariant lastLevel();

private:
    void showWarningAlert();
    void manualSwitch();
    void countChange();
    void closeReaders();
    void closeAmbientLightReader();
    void setPicturesVisible(bool visible);

    QLabel *m_keyboardLedLabel = nullptr;
    QLabel *m_brightnessLabel = nullptr;
    QLabel *m_manualTestLabel = nullptr;
    QLabel *m_handImage = nullptr;
    QLabel *m_macBookFrontImage = nullptr;
    QLabel *m_errorLabel = nullptr;
    SeamTimer *m_newTimer = nullptr;
    SeamTimer *m_updateTimer = nullptr;
    int m_valueCount = 0;
    bool m_firstTime = true;
    bool m_manual = false;
};
