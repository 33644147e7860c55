#pragma once
// What the headphone and headphone jack screens share: they look for headphones on the jack at
// Start; when there are none a sheet asks for them once (OK: the countdown is set to 15 s and a
// silent poll looks again; Skip: the test ends without a verdict and the next exam's page shows).
// Their common departure from the cycle: a stop ends the sheet and the poll.
#include "exams/exam_screen_frame.h"

class SeamTimer;

class HeadphoneScreenFrame : public ExamScreenFrame
{
    Q_OBJECT
public:
    static constexpr int kSheetCountDown = 15; // the count the sheet's OK leaves

    void initializeObjects() override;
    void viewDidAppear() override;
    void startTesting() override;
    void stopTesting() override;

    // Looks for headphones (at Start and at each poll).
    virtual void detectHeadphone() = 0;
    // The default output's data source is headphones.
    static bool headphonesPlugged();

    SeamTimer *detectTimer() const { return m_detectTimer; }

protected:
    HeadphoneScreenFrame(const QString &examKey, const QString &title, int pollIntervalMs, const QString &sheetMessageKey,
                         QWidget *parent = nullptr);
    // The sheet, only while no OK has been given in this test; `skipped` runs first on Skip.
    void askForHeadphones(const std::function<void()> &skipped = {});
    bool asksForHeadphones() const { return m_showAlert; }

private:
    int m_pollIntervalMs;
    QString m_sheetMessageKey;
    SeamTimer *m_detectTimer = nullptr;
    bool m_showAlert = true;
};
