#pragma once
// The machine summary of the store code and price summary pages: model, capacities, serial
// number, memory and processor, filled once from the device and disk information, and two framed
// panels for the exam status and the exterior status with their image and text.
#include <QWidget>

class QLabel;

class MachineSummaryPanel : public QWidget
{
    Q_OBJECT
public:
    explicit MachineSummaryPanel(QWidget *parent = nullptr);

    // Fills the five machine rows from AppDelegate's device and disk information.
    void fill();

    QLabel *ModelLabel = nullptr;
    QLabel *CapacityLabel = nullptr;
    QLabel *SerialLabel = nullptr;
    QLabel *RamLabel = nullptr;
    QLabel *CpuLabel = nullptr;
    QWidget *ViewForUntestedExams = nullptr;
    QWidget *ViewForUncheckedExterior = nullptr;
    QLabel *TestStatusImage = nullptr;
    QLabel *TestStatusLabel = nullptr;
    QLabel *ExteriorStatusImage = nullptr;
    QLabel *ExteriorStatusLabel = nullptr;
};
