#pragma once
// The test screen of the SD card reader: the operator takes any card out of the slot and inserts
// one; once a second the screen asks the registry whether a reader holds a card, and passes at the
// first that does. A model without a slot gets not available.
#include "exams/exam_screen_frame.h"

#include <functional>

class QLineEdit;
class SeamTimer;

class SdCardViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit SdCardViewController(QWidget *parent = nullptr);

    void initializeObjects() override;
    void resetObjects() override;
    void prepareForTest() override;
    void startTesting() override;
    void stopTesting() override;
    void viewWillDisappear() override;

    // One probe tick: the label from the USB devices, then each kind of reader.
    void detectSDXC();

    QLineEdit *sdCardInfoLabel() const { return m_infoLabel; }
    QPushButton *notAvailableButton() const { return m_notAvailableButton; }
    bool isProbing() const;

private:
    void showRemoveSheet();
    void showInsertSheet();
    // An instruction sheet with its OK; `next` follows the operator's OK.
    void showInstruction(const QString &messageKey, std::function<void()> next);
    void cardFound();
    void clearDevicesAndLabel();

    QLineEdit *m_infoLabel;
    QPushButton *m_notAvailableButton;
    SeamTimer *m_updateTimer;
};
