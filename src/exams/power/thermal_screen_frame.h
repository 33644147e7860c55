#pragma once
// What the temperature and fan screens share beyond the screen frame: a refresh and a pass check
// once a second while shown (the refresh first), no Pass or Fail buttons (the screen decides), the
// CPU load ended on every stop and when the page is left, the high-start warning that moves on to
// the next screen without a verdict, and a test log after each pass or fail.
// Their common departures from the cycle: a verdict hands over only when the row is then marked
// and an auto run goes on; a stop and the time-out set the countdown back to the shared start
// second, whatever the screen's own count is.
#include "exams/exam_screen_frame.h"
#include "exams/power/chip_family.h"

#include <QVariantMap>

class SeamTimer;

class ThermalScreenFrame : public ExamScreenFrame
{
    Q_OBJECT
public:
    // `logName` and `entryName`: the test log's EXAM and its entry's name.
    ThermalScreenFrame(const QString &examKey, const QString &title, const QString &logName,
                       const QString &entryName, QWidget *parent = nullptr);

    void initializeObjects() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;
    void stopTesting() override;
    int restingCountDownTime() const override { return TestViewController::countDownTime(); }

    virtual void updateInfo() = 0;
    virtual void checkPassCondition() = 0;

    QVariantMap testLogDict() const { return m_testLogDict; }

protected:
    void testFinished() override;
    // The warning sheet; when the operator closes it, `closed` runs and the run moves on to the
    // next screen, nothing recorded. A sheet ended because the page is left moves nowhere.
    void warnHighStart(const QString &messageKey, std::function<void()> closed = {});
    void postTestLog(int result);
    // A fact of the device-information object ("sysProcessorName"); empty when there is none.
    static QString deviceFact(const char *name);
    // The Mac's chip family, by processor name and model identifier.
    static ChipFamily chipFamily();

    QVariantMap m_testLogDict;

private:
    QString m_logName;
    QString m_entryName;
    SeamTimer *m_timer = nullptr;
    SeamTimer *m_checkTimer = nullptr;
};
