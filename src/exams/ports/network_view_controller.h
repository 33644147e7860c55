#pragma once
// The test screen of the Wi-Fi. A test starts with a refresh: the networks in range are listed,
// the current network's name is shown, six measured facts of the interface go up as measured
// extras, and the exam passes when the Mac has joined a Wi-Fi network (an SSID and an RSSI from
// -100 to -1 dBm) and the public host is reachable by name; a weaker signal, no joined network or
// an unreachable host fail it. When the interface names no network, the system report is asked;
// a report that does not come (the tool fails, or has not answered when the count runs out) makes
// the exam not available, never failed. The refresh runs on a worker thread (WifiRefresh); its
// results are recorded only while the test runs. The Refresh button refreshes at any time.
#include "exams/exam_screen_frame.h"
#include "exams/ports/wifi_refresh.h"

class PlainMapView;
class QLabel;
class QProgressBar;
class QTableWidget;

class NetworkViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit NetworkViewController(QWidget *parent = nullptr);
    ~NetworkViewController() override;

    void viewWillAppear() override;
    void resetObjects() override;
    void startTesting() override;
    void stopTesting() override;
    void timeOut() override;

    void RefreshButtonPressed();
    // Blocks until the refreshes started so far have ended, then hands their results over.
    void finishRefreshes();

    const QStringList &ssidArray() const { return m_ssidArray; }
    const QString &connectedSSID() const { return m_connectedSSID; }
    QString website() const { return m_website; }
    QLabel *hintLabel() const { return m_hintLabel; }
    QLabel *ssidLabel() const { return m_ssidLabel; }
    QLabel *statusLabel() const { return m_statusLabel; }
    QPushButton *refreshButton() const { return m_refreshButton; }
    QProgressBar *spinningIndicator() const { return m_spinner; }
    QTableWidget *wifiTable() const { return m_table; }
    PlainMapView *mapView() const { return m_mapView; }

private:
    void handleChange(const WifiRefresh::Change &change);
    void decide(const WifiRefresh::Change &finished);
    void reloadTable();
    void StartSpinning();
    void StopSpinning();
    void requestLocationPermission();

    QString m_website;
    QStringList m_ssidArray;
    QString m_connectedSSID;
    QLabel *m_hintLabel = nullptr;
    QLabel *m_ssidLabel = nullptr;
    QLabel *m_statusLabel = nullptr;
    QPushButton *m_refreshButton = nullptr;
    QProgressBar *m_spinner = nullptr;
    QTableWidget *m_table = nullptr;
    PlainMapView *m_mapView = nullptr;
    WifiRefresh *m_refresh = nullptr;
    bool m_readingReport = false; // the newest refresh waits for the system report
};
