#pragma once
// The test screen of the USB ports. After Start the operator unplugs every USB device, then plugs
// a device into each port in turn; each batch of arrivals from the port watcher is looked at, the
// ports where devices that are not built in arrived are counted (a hub counts as the one port it
// is plugged into), and the exam passes when the count reaches the model's port count. A port
// used again draws a warning. Without port counts for the model the exam is not available.
#include "exams/exam_screen_frame.h"
#include "exams/ports/usb_port_rules.h"

class QLabel;
class QTableWidget;

class UsbViewController : public ExamScreenFrame
{
    Q_OBJECT
public:
    explicit UsbViewController(QWidget *parent = nullptr);

    void initializeObjects() override;
    void viewWillAppear() override;
    void prepareForTest() override;
    void viewWillDisappear() override;
    void startTesting() override;

    // One look at the arrived devices ("USBdeviceUpdated", and the insert sheet's OK).
    void updateUsbTable();
    // Sorts the device list by the column's field and shows it again (a header click).
    void sortByColumn(int column, Qt::SortOrder order);

    QTableWidget *deviceTable() const { return m_table; }
    QLabel *hintLabel() const { return m_hintLabel; }
    int PortCount() const { return m_portCount.toSee; }
    const QStringList &locationIdArray() const { return m_tally.countedPorts(); }

    // The column identifiers of the device table, in their order.
    static const QStringList &columnIdentifiers();

private:
    void reloadTable();
    // The model's port counts, the first line of the hint.
    QString portCountText() const;
    void showSheet(const QString &messageKey, std::function<void(int)> completion = {});

    QLabel *m_hintLabel = nullptr;
    QTableWidget *m_table = nullptr;
    UsbPortRules::PortCount m_portCount;
    UsbPortRules::Tally m_tally;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
