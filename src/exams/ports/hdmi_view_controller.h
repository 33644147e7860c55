#pragma once
// The test screen of the HDMI port: the operator plugs a monitor into it, the screen lists the
// attached displays and passes when one of them is connected by HDMI. Another external display
// is listed, and the operator confirms it with Pass or Fail. A model without an HDMI port gets not
// available, and so does a test whose display report the system profiler does not give (it fails,
// or has not answered when the count runs out): the monitor is never blamed for the tool. The
// operator's "Not available" button records not available for a model whose port is missing.
#include "exams/exam_screen_frame.h"
#include "exams/ports/hdmi_displays.h"

class QLabel;
class QTableWidget;

class HdmiViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit HdmiViewController(QWidget *parent = nullptr);

    void initializeObjects() override;
    void resetObjects() override;
    void startTesting() override;
    void timeOut() override;

    // Lists the displays attached now (the display report is read again on a background thread)
    // and, while a test runs, passes when one is connected by HDMI.
    void detectDisplayBtnPressed();
    // Reads the display report in the background (when the screen loads).
    void runCommandToGetDisplayInfo();

    QTableWidget *displayTableView() const { return m_table; }
    QPushButton *detectDisplayButton() const { return m_detectButton; }
    QPushButton *notAvailableButton() const { return m_notAvailableButton; }
    const QVariantList &displayRows() const { return m_rows; }
    const QVariantList &displayArray() const { return m_displayArray; }
    bool isDetecting() const { return m_detecting; }

signals:
    // A detection has listed its displays (and judged them).
    void displaysDetected();
    // The display report read at load has arrived.
    void displayInfoRead();

private:
    bool appleSilicon() const;
    GraphicsFacts::DisplayListInput detectionInput() const;
    void showDetection(const HdmiDisplays::Detection &detection);
    void setRows(const QVariantList &rows);
    QString cellText(const QString &column, const QVariantMap &row) const;

    QLabel *m_tableTitle;
    QTableWidget *m_table;
    QPushButton *m_detectButton;
    QPushButton *m_notAvailableButton;
    QVariantList m_displayArray;
    QVariantList m_rows;
    int m_generation = 0;
    bool m_detecting = false;
};
