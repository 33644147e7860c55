#pragma once
// The headphone jack test: it passes as soon as the sound goes to headphones on the jack. Until
// then a sheet asks for them; after OK the screen polls every 0.3 s (the status line tells what it
// found), and the countdown, set to 15 s by the OK, fails the exam when it runs out. Skip shows
// the next exam with this one still not tested.
#include "exams/media/headphone_screen_frame.h"

class QLabel;

class HeadphoneJackViewController : public HeadphoneScreenFrame
{
    Q_OBJECT
public:
    static constexpr int kDetectIntervalMs = 300;

    explicit HeadphoneJackViewController(QWidget *parent = nullptr);

    void initializeObjects() override;
    void resetObjects() override;
    void startTesting() override;
    void detectHeadphone() override;

    QLabel *jackStatus() const { return m_jackStatus; }

private:
    void showStatus(const QString &key);

    QLabel *m_jackStatus = nullptr;
};
