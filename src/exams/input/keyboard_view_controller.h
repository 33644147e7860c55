#pragma once
// The test screen of the keyboard keys: a picture of the machine's keyboard (ANSI, JIS or ISO);
// while the test runs every key pressed lights up, and the test passes by itself once every key of
// the picture (and the separate power key, where the machine has one) has been pressed, with the
// sum of the distinct key codes at the layout's expected total. F11 and F12 also count when they
// come only through the HID manager. The side list is locked while the test runs; Next skips on.
#include "exams/exam_screen_frame.h"
#include "exams/input/keyboard_layouts.h"
#include "platform/event_monitor.h"

#include <QList>

#include <memory>

class QLabel;
class QPushButton;

namespace platform {
class HidManager;
}

// One keyboard picture: the key views of a layout, each tagged with its Mac key code (property
// "keyCode") and labelled, inside one holder view; the power key (code 127) among them at the end
// of the function row, shown only where the machine has one, with its caption beside the picture.
class KeyboardPictureView : public QWidget
{
    Q_OBJECT
public:
    explicit KeyboardPictureView(keyboard_test::Layout layout, QWidget *parent = nullptr);

    keyboard_test::Layout layout() const { return m_layout; }
    // The view holding the key views.
    QWidget *keysView() const { return m_keysView; }
    // The power key's view (its symbol drawn, not a font's glyph).
    QLabel *powerButtonImage() const { return m_powerImage; }
    QLabel *powerButtonTextField() const { return m_powerCaption; }

    static int tagOf(const QLabel *keyView);
    static void setLit(QLabel *keyView, bool lit);
    static bool isLit(const QLabel *keyView);

private:
    keyboard_test::Layout m_layout;
    QWidget *m_keysView = nullptr;
    QLabel *m_powerImage = nullptr;
    QLabel *m_powerCaption = nullptr;
};

class KeyboardViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit KeyboardViewController(QWidget *parent = nullptr);
    ~KeyboardViewController() override;

    void viewWillAppear() override;
    void viewWillDisappear() override;
    void prepareForTest() override;
    void startTesting() override;
    void NextButtonPressed() override;
    void testFinished() override;

    // Usage of a HID keyboard value (F11 and F12 count).
    void FxxPressed(int usage);
    void ChangeLayoutButtonClicked();
    void F11HelpButtonPressed();

    keyboard_test::Layout layout() const { return m_layout; }
    int sumKeycode() const { return m_sumKeycode; }
    bool hasPowerButton() const { return m_hasPowerButton; }
    int keyboardCheckCount() const { return m_count.sum(); }
    const QList<int> &keyboardCheckArray() const { return m_count.codes(); }
    int fnState() const { return m_fnState; }
    QString languageOS() const { return m_languageOS; }
    // The key views of the shown picture that the test counts.
    const QList<QLabel *> &keyBoardArray() const { return m_keyBoardArray; }
    KeyboardPictureView *shownPicture() const;
    // Every key view of the shown picture with this tag (hidden ones too).
    QList<QLabel *> keyViewsWithTag(int code) const;

    QLabel *hintLabel() const { return m_hintLabel; }
    QLabel *layoutLabel() const { return m_layoutLabel; }
    QLabel *keycodeLabel() const { return m_keycodeLabel; }
    QLabel *debugLabel() const { return m_debugLabel; }
    QPushButton *f11HelpButton() const { return m_f11HelpButton; }
    QPushButton *changeLayoutButton() const { return m_changeLayoutButton; }

protected:
    // While the test runs, Tab is a key under test, not a move to the next control.
    bool focusNextPrevChild(bool next) override;

private:
    void showLayout();
    void setKeyboardArray();
    void clearKeys();
    // One key code from a key event or the HID manager, while testing.
    void countKey(int code, const QString &shownCode);
    void openHidManager();
    void closeHidManager();

    QList<KeyboardPictureView *> m_pictures; // ANSI, JIS, ISO
    QList<QLabel *> m_keyBoardArray;
    keyboard_test::KeyCount m_count;
    keyboard_test::Layout m_layout = keyboard_test::ANSI;
    int m_sumKeycode = 0;
    bool m_hasPowerButton = true;
    int m_fnState = 0;
    QString m_languageOS;
    // The codes the pass needs: every key of the shown picture, and the power key where there is one.
    QList<int> m_requiredCodes;
    std::unique_ptr<platform::HidManager> m_hidManager;
    platform::MonitorToken m_eventMonitor = 0;

    QLabel *m_hintLabel = nullptr;
    QLabel *m_layoutLabel = nullptr;
    QLabel *m_keycodeLabel = nullptr;
    QLabel *m_debugLabel = nullptr;
    QPushButton *m_f11HelpButton = nullptr;
    QPushButton *m_changeLayoutButton = nullptr;
};
