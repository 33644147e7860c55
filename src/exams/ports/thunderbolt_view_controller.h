#pragma once
// The test screen of the Thunderbolt ports (no run reaches it): the Thunderbolt network interfaces
// are the ports to be seen; every Thunderbolt IP port of the registry that shows a link counts
// once by its location, and the test passes when as many ports have linked as there are
// interfaces. The interfaces are re-read and the ports checked once a second while testing. A
// machine without a Thunderbolt interface is not available.
#include "exams/exam_screen_frame.h"

#include <QStringList>

class GetSerialPortInfo;
class QTableWidget;
class SeamTimer;

class ThunderboltViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    static constexpr int kRefreshIntervalMs = 1000;

    explicit ThunderboltViewController(QWidget *parent = nullptr);
    ~ThunderboltViewController() override;

    void viewWillAppear() override;
    void startButtonPressed() override;
    void stopTesting() override;

    // The refresh: re-reads the interfaces, then checks the ports.
    void updateThunderboltArray();
    // The check: collects every newly linked port; passes when the counts meet.
    void getThunderboltPortInfo();
    void updateThunderboltTable();

    QStringList passedPortLocation() const { return m_passedPortLocation; }
    QTableWidget *thunderboltDeviceTableView() const { return m_table; }
    bool isRefreshing() const;

private:
    QStringList m_passedPortLocation;
    GetSerialPortInfo *m_thunderboltInfo = nullptr;
    SeamTimer *m_updateTimer = nullptr;
    QTableWidget *m_table = nullptr;
};
