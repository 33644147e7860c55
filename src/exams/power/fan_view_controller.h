#pragma once
// The test screen of the fan speed under load. While shown it reads the fans once a second into
// a table (name, minimum, current and maximum speed, speed percentage) and a chart of the first
// two fans' speed percentage. Start puts the processor under load (on M1 to M4 chips a script
// raises the fans instead); the test passes when every fan reacts: by default each fan's
// percentage rises more than the target over its start, on a Mac mini, an iMac or an Apple
// processor every fan turning at ten checks. 300 seconds without that fail; no fan is not
// available; a first fan already at 50 % or more warns and moves on without a verdict.
// Its own departures: the countdown is 300 at Start and for a key press, and after a stop the
// button shows "NotAvailable" for a row marked not available. A run started before the first
// reading (as an auto run starts) takes every fan's start from the first reading that comes, and
// a first fan found at 50 % or more then is warned exactly as at Start, so an auto run and a manual
// Start judge the same fan alike.
#include "exams/power/fan_rules.h"
#include "exams/power/rolling_chart.h"
#include "exams/power/thermal_screen_frame.h"

#include <QVariantMap>
#include <optional>

class QLabel;
class QTableWidget;

class FanViewController : public ThermalScreenFrame
{
    Q_OBJECT
public:
    explicit FanViewController(QWidget *parent = nullptr);

    void initializeObjects() override;
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;
    // On M1 to M4 chips the fans are raised by script: when it fails, their speed says nothing
    // about them, and the exam is not available as soon as the script has ended.
    void startTesting() override;
    void stopTesting() override;
    int countDownTime() const override { return FanRules::kCountDown; }

    void updateInfo() override;
    void checkPassCondition() override;
    void StressCpuButtonPressed();
    // The CPU temperature for the log lines: "TCXC", else "TC1C".
    static double GetPeciCpuTemp();

    double speedDifferentTarget() const { return m_target; }
    QList<double> startSpeeds() const { return m_startSpeeds; }
    QList<std::optional<double>> currentSpeeds() const { return m_currentSpeeds; }
    const RollingSeries &fanSpeeds(int fan) const { return fan == 0 ? m_fanSpeed : m_fanSpeed1; }
    RollingChart *fanChart() const { return m_chart; }
    QTableWidget *fanTable() const { return m_table; }
    QLabel *testingHint() const { return m_hint; }

protected:
    // On Apple silicon, after a pass or a fail the table and the chart keep the readings the
    // verdict was made on, until the next test or the next time the page is shown: its fans,
    // given back to the system, stop at rest and would read as failing beside "Passed". Intel
    // fans slow down from the load and go on turning: their page reads them every second.
    void testFinished() override;

private:
    void initFanPlot();
    void fillTable();
    void captureStart(int fan, double current, bool atStart);
    int fanCount() const;
    QStringList fanNamesByIndex() const;

    double m_target = FanRules::kDefaultTarget;
    bool m_appleSilicon = false;
    bool m_sendData = true;
    // This run takes start speeds: each fan's first reading of the run becomes its start unless
    // there was one at Start, also for fans not yet counted at Start.
    bool m_capturesStart = false;
    int m_turningTicks = 0;
    bool m_holdsJudgedReadings = false;
    int m_run = 0; // counts the runs, so a script's late answer reaches only the run that asked
    QList<double> m_startSpeeds;
    QList<std::optional<double>> m_currentSpeeds;
    RollingSeries m_fanSpeed;
    RollingSeries m_fanSpeed1;

    QTableWidget *m_table = nullptr;
    RollingChart *m_chart = nullptr;
    QLabel *m_hint = nullptr;
    class QVBoxLayout *m_chartHost = nullptr;
};
