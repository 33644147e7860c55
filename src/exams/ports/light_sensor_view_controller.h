#pragma once
// The test screen of the ambient light sensor: after a notice asks the operator to cover and
// uncover the sensor, the reading is taken ten times a second (on Apple silicon the display
// services' "AggregatedLux", on Intel the light sensor's raw value turned into lux) and shown; the
// fifth change of the shown reading passes the test. A machine without a sensor value is not
// available; the countdown fails the test.
#include "exams/exam_screen_frame.h"
#include "platform/service_connection.h"

#include <QVariant>
#include <optional>

class QLabel;
class SeamTimer;

namespace LightSensorRules {
inline constexpr int kChangesToPass = 5;
inline constexpr qint64 kNoSensorValue = -999;
// The Intel sensor's raw value as the shown reading: the lux value of the sensor's curve,
// truncated toward zero and doubled.
qint64 readingFromRaw(quint64 raw);
} // namespace LightSensorRules

class LightSensorViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    static constexpr int kReadIntervalMs = 100;

    explicit LightSensorViewController(QWidget *parent = nullptr);
    ~LightSensorViewController() override;

    void viewWillAppear() override;
    void startTesting() override;
    void stopTesting() override;

    // One Apple-silicon reading into the shared reading, then a comparison.
    void getAmbientBrightnessForM1Macs();
    // One comparison of the shared reading with the shown one.
    void updateInfo();
    // Starts the Intel reading: 0 when it runs, 1 when it cannot start.
    int getALSvalue();
    // One Intel reading into the shared reading.
    void updateTimerCallBack();

    // The reading every reader writes and the comparison reads; it outlives the screen.
    static std::optional<QVariant> sharedReading();
    static void setSharedReading(const std::optional<QVariant> &reading);

    QLabel *ambientBrightnessLabel() const { return m_valueLabel; }
    QLabel *handImage() const { return m_handImage; }
    int ambientBrightnessValueCount() const { return m_count; }
    bool isReading() const;

private:
    void stopReading();

    QLabel *m_captionLabel = nullptr;
    QLabel *m_valueLabel = nullptr;
    QLabel *m_unitLabel = nullptr;
    QLabel *m_handImage = nullptr;
    QLabel *m_frontImage = nullptr;
    QLabel *m_warningLabel = nullptr;
    SeamTimer *m_updateTimer = nullptr;
    SeamTimer *m_getValueTimer = nullptr;
    SeamTimer *m_intelReadTimer = nullptr;
    platform::ServiceConnection m_connection = 0;
    int m_count = 0;
};
